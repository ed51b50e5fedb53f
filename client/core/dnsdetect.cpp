#include "core/dnsdetect.h"

#include "common/trace.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace quillon {

namespace {

// QHostAddress also takes short forms such as "10.1" or "127.1"; resolv.conf
// means a dotted quad, so IPv4 needs four parts.
bool IsAddress(const QString& text, QString* normalized)
{
    static const QRegularExpression dottedQuad(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    QHostAddress address;
    if (!address.setAddress(text)) return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !dottedQuad.match(text).hasMatch())
        return false;
    if (address.protocol() != QAbstractSocket::IPv4Protocol &&
        address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    *normalized = address.toString();
    return true;
}

} // namespace

QString DetectDNSServers(const QString& resolvConfPath)
{
    QFile file(resolvConfPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            Trace(QStringLiteral("[DetectDNSServers] -> %1: %2").arg(resolvConfPath, file.errorString()));
        return {};
    }

    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression commentStart(QStringLiteral("[#;]"));
    QStringList servers;
    // A resolv.conf is a few lines; the cap keeps a wrong path (a device, a huge file) harmless.
    constexpr int kMaxLines = 10000;
    for (int lines = 0; lines < kMaxLines && !file.atEnd(); ++lines) {
        QString line = QString::fromUtf8(file.readLine(4096));
        const qsizetype comment = line.indexOf(commentStart);
        if (comment >= 0) line.truncate(comment);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.size() < 2 || words[0] != QLatin1String("nameserver")) continue;
        QString address;
        if (IsAddress(words[1], &address) && !servers.contains(address)) servers.append(address);
    }
    return servers.join(QLatin1Char(','));
}

} // namespace quillon
