#include "netlist/networkname.h"

namespace quillon {

QString NetworkNameOfHost(const QString& host)
{
    const qsizetype last = host.lastIndexOf(QLatin1Char('.'));
    if (last < 0) return host;
    const qsizetype previous = last > 0 ? host.lastIndexOf(QLatin1Char('.'), last - 1) : -1;
    const QString label = host.mid(previous + 1, last - previous - 1);
    // "irc..net" or ".net" name nothing; the whole host is better than "".
    return label.isEmpty() ? host : label;
}

} // namespace quillon
