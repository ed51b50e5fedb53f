#include "common/networkname.h"

namespace quillon {

namespace {

// Dotted numbers or anything with a colon: an address, which names no network.
bool IsAddress(const QString& name)
{
    if (name.contains(QLatin1Char(':'))) return true;
    bool digits = false;
    for (const QChar c : name) {
        if (c == QLatin1Char('.')) continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        digits = true;
    }
    return digits;
}

} // namespace

QString NetworkNameOfHost(const QString& host)
{
    QString name = host;
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (IsAddress(name)) return host;
    const qsizetype last = name.lastIndexOf(QLatin1Char('.'));
    if (last < 0) return host;
    // lastIndexOf counts a negative start from the end, so the first label is checked apart.
    const qsizetype previous = last > 0 ? name.lastIndexOf(QLatin1Char('.'), last - 1) : -1;
    const QString label = name.mid(previous + 1, last - previous - 1);
    // "irc..net" or ".net" name nothing; the whole host is better than "".
    return label.isEmpty() ? host : label;
}

} // namespace quillon
