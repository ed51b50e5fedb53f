#include "formats/ircurllist.h"

#include "formats/textlines.h"

namespace quillon::veldtan {

QString IrcUrlList::NormalizeLink(const QString& link)
{
    // Views until the end: a page of many links passes here once per link.
    const QStringView trimmed = QStringView(link).trimmed();
    if (!trimmed.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive)) return {};
    const QStringView rest = trimmed.mid(6);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) return {};
    // Only a colon in the host part is a port; one in the channel is the channel's.
    const qsizetype colon = rest.first(slash).indexOf(u':');
    const QStringView host = colon >= 0 ? rest.first(colon) : rest.first(slash);
    const QStringView path = rest.mid(slash);
    // The dot is looked for in what is kept, so a kept link is kept again.
    if (!host.contains(u'.') && !path.contains(u'.')) return {};
    if (colon < 0 && trimmed.size() == link.size() && trimmed.startsWith(QLatin1String("irc://")))
        return link.toLower(); // shares the text when it is lower case already
    QString kept;
    kept.reserve(6 + host.size() + path.size());
    kept.append(QLatin1String("irc://")).append(host).append(path);
    return std::move(kept).toLower();
}

bool IrcUrlList::Add(const QString& link)
{
    const QString normal = NormalizeLink(link);
    if (normal.isEmpty()) return false;
    // One hash look-up: a link listed already leaves the set's size as it was.
    const qsizetype before = m_known.size();
    m_known.insert(normal);
    if (m_known.size() == before) return false;
    m_links.append(normal);
    return true;
}

void IrcUrlList::Reserve(qsizetype more)
{
    m_links.reserve(m_links.size() + more);
    m_known.reserve(m_known.size() + more);
}

void IrcUrlList::Clear()
{
    m_links.clear();
    m_known.clear();
}

int IrcUrlList::Import(const QByteArray& bytes, const FormatProgress& progress)
{
    const QStringList lines = TextFileLines(bytes);
    int added = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].left(6).toLower() == QLatin1String("irc://") && Add(lines[i])) ++added;
        ReportProgress(progress, i + 1, lines.size());
    }
    return added;
}

QByteArray IrcUrlList::Export() const
{
    return TextFileBytes(m_links);
}

QByteArray CreateIrcUrlList(const TVeldtanDB& db)
{
    QStringList lines;
    for (int i = 0; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        for (const TItemChannel& channel : item.Channels)
            lines.append(QStringLiteral("irc://") + item.Server + u'/' + channel.Name.mid(1));
    }
    return TextFileBytes(lines);
}

} // namespace quillon::veldtan
