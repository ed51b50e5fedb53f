#pragma once

#include "tools/bulktools.h"

#include <QDialog>

class QComboBox;

namespace quillon::veldtan {

// "Modify all networks": for each option "all on", "all off" or leave it;
// the options of the other mode than the file's are disabled.
class ModifyAllDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ModifyAllDialog(bool bottlerMode, QWidget* parent = nullptr);

    ModifyAllOptions Options() const;

private:
    bool m_bottlerMode;
    QComboBox* m_autoConnect;
    QComboBox* m_reconnect;
    QComboBox* m_dccAllow;
    QComboBox* m_passive;
    QComboBox* m_nickServ;
    QComboBox* m_autoJoin;
    QComboBox* m_names;
};

} // namespace quillon::veldtan
