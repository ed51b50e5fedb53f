#pragma once

#include <QDialog>

class QLineEdit;

namespace quillon {

class UserPrompt;

// "Add server to <network>" / "Edit server from <network>": the host (typed
// in lower case) and the port. OK checks them, tells the user what is wrong
// and keeps the dialog open with the focus on that field.
class ServerForm : public QDialog
{
    Q_OBJECT

public:
    ServerForm(const QString& title, const QString& host, const QString& port, UserPrompt& prompt,
               QWidget* parent = nullptr);

    QString Host() const;
    QString Port() const;
    QLineEdit& HostEdit() { return *m_host; }
    QLineEdit& PortEdit() { return *m_port; }

    // OK, as the button does it: accepts only fields that can be used.
    void OkCommand();

private:
    UserPrompt& m_prompt;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
};

} // namespace quillon
