/*
 * Builds each CTCP answer as a NOTICE to the asking nick, with the command and its text between
 * byte-1 delimiters. Each public method only picks the command word and formats the text.
 */
#include "irc/ctcpanswers.h"

#include <QLocale>

namespace quillon {

QString CtcpAnswers::Answer(const QString& nick, const QString& command, const QString& text)
{
    const QChar ctcp(1);
    return QStringLiteral("NOTICE ") + nick + QStringLiteral(" :") + ctcp + command + QLatin1Char(' ') +
           text + ctcp;
}

QString CtcpAnswers::Version(const QString& nick, const QString& versionReply)
{
    return Answer(nick, QStringLiteral("VERSION"), versionReply);
}

QString CtcpAnswers::Finger(const QString& nick, const QString& name, const QString& email, int idleSeconds)
{
    // Example: name N, email E and 7 idle seconds give the text "N (E) Idle 7 seconds".
    return Answer(nick, QStringLiteral("FINGER"),
                  name + QStringLiteral(" (") + email + QStringLiteral(") Idle ") +
                      QString::number(idleSeconds) + QStringLiteral(" seconds"));
}

QString CtcpAnswers::Ping(const QString& nick, const QString& argument)
{
    return Answer(nick, QStringLiteral("PING"), argument);
}

QString CtcpAnswers::Time(const QString& nick, const QDateTime& now)
{
    return Answer(nick, QStringLiteral("TIME"), TimeText(now));
}

QString CtcpAnswers::TimeText(const QDateTime& now)
{
    // The fixed English (United States) locale keeps the day and month names English. The clock
    // time is the one the QDateTime carries, in its own time spec.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(now, QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
}

} // namespace quillon
