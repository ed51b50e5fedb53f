#pragma once

#include "irc/txircserver.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quillon {

class UserPrompt;

// "Add server to <network>" / "Edit server from <network>": the host (typed
// in lower case), the port, "Use TLS" (a port typed "+6697" ticks it too) and
// the certificate fingerprint to trust when its chain does not verify. OK
// checks them, tells the user what is wrong and keeps the dialog open with
// the focus on that field.
class ServerForm : public QDialog
{
    Q_OBJECT

public:
    ServerForm(const QString& title, const QString& host, const QString& port, UserPrompt& prompt,
               QWidget* parent = nullptr, const ServerTls& tls = {});

    QString Host() const;
    // The digits: a "+" typed before them ticks "Use TLS" instead.
    QString Port() const;
    // The fingerprint as typed; the list keeps it in canonical form.
    ServerTls Tls() const;
    QLineEdit& HostEdit() { return *m_host; }
    QLineEdit& PortEdit() { return *m_port; }
    QCheckBox& TlsBox() { return *m_tls; }
    QLineEdit& FingerprintEdit() { return *m_fingerprint; }

    // OK, as the button does it: accepts only fields that can be used.
    void OkCommand();

private:
    UserPrompt& m_prompt;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_tls = nullptr;
    QLineEdit* m_fingerprint = nullptr;
};

} // namespace quillon
