/*
 * Powers the computer off through the login manager on the system D-Bus. PowerOff first asks
 * CanPowerOff and goes on only when the answer is exactly "yes". Any other answer, an unreachable
 * manager or a failed call returns false and, when error is given, fills it with a reason.
 */
#include "app/systempower.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace quillon {

namespace {

class LoginManagerPower : public SystemPower
{
public:
    bool PowerOff(QString* error) override
    {
        QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
        if (!manager.isValid()) {
            if (error) *error = QStringLiteral("the login manager cannot be reached");
            return false;
        }
        const QDBusReply<QString> can = manager.call(QStringLiteral("CanPowerOff"));
        // An answer such as "challenge" or "no" is refused here and its value goes into the
        // message, so the user never gets an authentication prompt.
        if (!can.isValid() || can.value() != QLatin1String("yes")) {
            if (error)
                *error = can.isValid() ? QStringLiteral("powering off is not permitted (%1)").arg(can.value())
                                       : can.error().message();
            return false;
        }
        // The false argument is the interactive flag, so no authorization dialog is shown; a reply
        // that is not valid becomes the error text.
        const QDBusReply<void> done = manager.call(QStringLiteral("PowerOff"), false);
        if (!done.isValid()) {
            if (error) *error = done.error().message();
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<SystemPower> MakeLoginManagerPower()
{
    return std::make_unique<LoginManagerPower>();
}

} // namespace quillon
