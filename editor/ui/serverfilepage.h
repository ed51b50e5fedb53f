#pragma once

#include "tools/networkedit.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace quillon::veldtan {

class NetworkForm;

// The "server file" page: the network list and the network page that shows
// one network's fields and channel rows. It holds what the user typed; the
// window decides when that goes into the database.
class ServerFilePage : public QWidget
{
    Q_OBJECT

public:
    explicit ServerFilePage(QWidget* parent = nullptr);

    // Without a file the page says to create or open one.
    void SetFileOpen(bool open);
    void SetBottlerMode(bool bottler);
    // Enables or disables every editing control (while a tool runs).
    void SetEditingEnabled(bool enabled);

    QListWidget* NetworkList() const { return m_networks; }
    // Shows the network on the page; no "edited" signal.
    void ShowNetwork(const NetworkFields& fields);
    void ClearNetwork();
    // What the page shows, channels included.
    NetworkFields PageFields() const;

    std::vector<ChannelRow> ChannelRows() const;
    void AddChannelRow(const ChannelRow& row);
    void ReplaceChannelRow(int index, const ChannelRow& row);
    // -1 without a current row.
    int CurrentChannelRow() const;
    void SelectChannelRow(int index);
    // Removes the selected rows; how many went.
    int RemoveSelectedChannelRows();

signals:
    void edited();
    void addNetworkClicked();
    void deleteNetworkClicked();
    void saveNetworkClicked();
    void addChannelClicked();
    void editChannelClicked();
    void deleteChannelsClicked();

private:
    void SetChannelRows(const std::vector<ChannelRow>& rows);

    QStackedWidget* m_stack;
    QListWidget* m_networks;
    NetworkForm* m_form;
    QTreeWidget* m_channels;
    QList<QPushButton*> m_editButtons;
    QWidget* m_editor;
};

} // namespace quillon::veldtan
