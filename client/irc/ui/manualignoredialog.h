#pragma once

#include <QDialog>

class QLineEdit;

namespace quillon {

// "Manual add to ignore list": nick, user and host of the mask, each "*"
// when left empty.
class ManualIgnoreDialog : public QDialog
{
    Q_OBJECT

public:
    ManualIgnoreDialog(const QString& nick, const QString& user, const QString& host, QWidget* parent = nullptr);

    QString Mask() const;
    QLineEdit& NickField() { return *m_nick; }
    QLineEdit& UserField() { return *m_user; }
    QLineEdit& HostField() { return *m_host; }

private:
    QLineEdit* m_nick;
    QLineEdit* m_user;
    QLineEdit* m_host;
};

} // namespace quillon
