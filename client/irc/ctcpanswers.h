#pragma once

#include <QDateTime>
#include <QString>

namespace quillon {

// The NOTICE lines that answer CTCP queries (VERSION, FINGER, PING, TIME),
// each "NOTICE " + nick + " :" + byte 1 + command + " " + text + byte 1.
class CtcpAnswers
{
public:
    // The "versionreply" setting as it stands, also when it is empty (the
    // settings dialog is what puts a text into an empty field).
    static QString Version(const QString& nick, const QString& versionReply);
    // "<name> (<email>) Idle <seconds> seconds".
    static QString Finger(const QString& nick, const QString& name, const QString& email, int idleSeconds);
    static QString Ping(const QString& nick, const QString& argument);
    static QString Time(const QString& nick, const QDateTime& now);

    // "ddd MMM dd HH:mm:ss yyyy" with English day and month names, whatever
    // the locale: "Tue Mar 05 09:07:03 2024".
    static QString TimeText(const QDateTime& now);

private:
    static QString Answer(const QString& nick, const QString& command, const QString& text);
};

} // namespace quillon
