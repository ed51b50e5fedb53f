#pragma once

#include <QString>
#include <optional>

namespace quillon {

// Codes of the lines the connection thread hands to message processing: the
// command words of the table below, and two codes of its own for the end of
// the connection. Numeric replies use their number (0-999).
inline constexpr int kCodePrivmsg = 1001;
inline constexpr int kCodeNotice = 1002;
inline constexpr int kCodeJoin = 1003;
inline constexpr int kCodePart = 1004;
inline constexpr int kCodeKick = 1005;
inline constexpr int kCodeNick = 1006;
inline constexpr int kCodeQuit = 1007;
inline constexpr int kCodeKill = 1008;
inline constexpr int kCodeError = 1009;
inline constexpr int kCodeWallops = 1010;
inline constexpr int kCodePing = 1013;
inline constexpr int kCodeMode = 1014;
inline constexpr int kCodeUnknown = -1;

// Why a connection ended: the code of the last line a connection thread
// hands to message processing, which reports it to the main thread.
enum class ConnectionEnd : int {
    SocketError = 1011, // with a socket error (time-out, reset, refused, ...)
    NoError = 1012,     // without one (told to stop, or no address to connect to)
};
inline constexpr int kCodeSocketError = int(ConnectionEnd::SocketError);
inline constexpr int kCodeEndNoError = int(ConnectionEnd::NoError);

// One received IRC line taken apart into prefix, command and parameters, the
// way message processing reads it. Lines of kMaxIgnoredLength characters or
// fewer are not lines to process at all. A leading ":" word is the prefix,
// split at its first "!" into PrefixNick and PrefixUserHost (no "!": the whole
// prefix is PrefixUserHost). A command of digits is a numeric reply: Code is
// its number and Target the next word. Any other command word gets its code
// from the command table (exact, case-sensitive), kCodeUnknown when it is not
// there. Params is the rest of the line with one leading ":" removed; it is
// left empty for kCodeUnknown lines, which the caller logs and ignores.
struct IrcLine
{
    static constexpr int kMaxIgnoredLength = 8;
    // Numeric replies have three digits; larger numbers would collide with the
    // command codes (1001-1014), so they are unknown commands instead.
    static constexpr int kMaxNumericReply = 999;

    int Code = kCodeUnknown;
    QString PrefixNick;
    QString PrefixUserHost;
    QString Command;
    QString Target;
    QString Params;
    // Params as a person reads them: the middle parameters, then the
    // trailing one without the ":" that opens it ("1 :channels formed" reads
    // "1 channels formed"); a ":" inside the trailing text stays.
    QString ShownParams;

    // nullopt for lines of kMaxIgnoredLength characters or fewer.
    static std::optional<IrcLine> Split(const QString& line);
    // The code of a command word (table above), kCodeUnknown for others.
    static int CommandCode(const QString& command);
    // The number of a numeric reply command ("001" -> 1), or -1.
    static int NumericCode(const QString& command);
};

} // namespace quillon
