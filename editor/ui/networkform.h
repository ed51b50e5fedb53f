#pragma once

#include "tools/networkedit.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace quillon::veldtan {

// The groups "connection", "options" and "nick services" of one network,
// shown on the network page and in the "Add network" dialog. The options of
// the other mode than the file's are disabled.
class NetworkForm : public QWidget
{
    Q_OBJECT

public:
    explicit NetworkForm(QWidget* parent = nullptr);

    void SetBottlerMode(bool bottler);
    // Shows the fields; channels are not part of the form.
    void SetFields(const NetworkFields& fields);
    // The fields as shown, without channels.
    NetworkFields Fields() const;

signals:
    // The user changed a field.
    void edited();

private:
    void PortLeft();

    QLineEdit* m_name;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QCheckBox* m_disabled;
    QCheckBox* m_reconnect;
    QCheckBox* m_dccAllow;
    QCheckBox* m_passive;
    QLabel* m_passiveNote;
    QGroupBox* m_nickServices;
    QCheckBox* m_nickServ;
    QLineEdit* m_nickServName;
    QLineEdit* m_nickServPass;
};

} // namespace quillon::veldtan
