#pragma once

#include "web/channelcollector.h"

#include <QAbstractListModel>

namespace quillon::veldtan {

// The found-link list as rows for a view. Links found while an action runs
// are appended as inserted rows, so a list of a hundred thousand stays cheap
// to show; a deletion resets the rows.
class FoundLinkModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FoundLinkModel(ChannelCollector& collector, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void Update();

    ChannelCollector& m_collector;
    int m_shown = 0;
};

} // namespace quillon::veldtan
