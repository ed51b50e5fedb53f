/*
 * Each public function runs the shared PageScanner over a page with a small visitor that collects
 * either links or a page number from anchor tokens and text runs; the IRCSpy directory reader
 * splits the page into lines instead. A visitor returns false from Anchor to end the scan once it
 * has its number. Anchor tokens arrive without the element name, with their attribute names in
 * lower case, so an href token starts with the five characters "href=" that several visitors strip
 * with mid(5).
 */
#include "web/pageparsers.h"

#include "formats/characterreferences.h"
#include "web/pagescanner.h"

#include <QSet>

namespace quillon::veldtan {

namespace {

constexpr QLatin1String kHref("href=");

bool StartsWithNoCase(QStringView text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The digits at `from` as a number; numbers beyond any page count saturate.
qint64 NumberAt(QStringView text, qsizetype from)
{
    qint64 value = 0;
    bool any = false;
    for (qsizetype i = from; i < text.size() && text[i].isDigit(); ++i) {
        any = true;
        // Clamping at 2^40 on every step keeps value * 10 far inside qint64, however long the
        // digit run. For example, "12abc" gives 12, and no digits give 0.
        value = qMin<qint64>(value * 10 + text[i].digitValue(), qint64(1) << 40);
    }
    return any ? value : 0;
}

class LinkCollector : public PageScanner::Visitor
{
public:
    bool Anchor(const QList<QStringView>& tokens) override
    {
        // A "connect to" anchor names a server to join, not a channel with packs.
        // Only a token that held quotes can hold a blank, so most skip the search.
        for (const QStringView token : tokens) {
            // A "connect to" anchor is passed over whole: the scan goes on, but none of its links
            // is kept.
            if (token.contains(u' ') && token.contains(QLatin1String("connect to"), Qt::CaseInsensitive)) return true;
        }
        for (const QStringView token : tokens) {
            // The first five characters are dropped as the "href=" prefix. An address ending in
            // "/" is a bare server link and is skipped.
            const QStringView address = token.mid(5);
            if (!StartsWithNoCase(address, QLatin1String("irc://")) || address.endsWith(u'/')) continue;
            Links.append(address.toString());
        }
        return true;
    }
    bool Text(QStringView) override { return true; }

    QStringList Links;
};

class PacketnewsLastPage : public PageScanner::Visitor
{
public:
    bool Anchor(const QList<QStringView>& tokens) override
    {
        // Only an anchor whose second token is exactly "title=last page" counts. Its number
        // follows the six characters of "&page=": "href=list.php?q=x&page=14" gives 14. The scan
        // stops at this first match even when no number is found, leaving Count at 0.
        if (tokens.size() < 2 || tokens[1].compare(QLatin1String("title=last page"), Qt::CaseInsensitive) != 0)
            return true;
        const qsizetype at = tokens[0].indexOf(QLatin1String("&page="));
        Count = at < 0 ? 0 : NumberAt(tokens[0], at + 6);
        return false;
    }
    bool Text(QStringView) override { return true; }

    qint64 Count = 0;
};

class IrcSpyLastPage : public PageScanner::Visitor
{
public:
    bool Anchor(const QList<QStringView>& tokens) override
    {
        // Anchors are ignored until the "next»" text has been seen; the first search.asp anchor
        // after it ends the scan.
        if (!m_afterNext || tokens.isEmpty() || !tokens[0].startsWith(QLatin1String("href=search.asp"), Qt::CaseInsensitive))
            return true;
        const QStringView address = tokens[0];
        const qsizetype at = address.indexOf(QLatin1String("&pg="));
        // "#search" is looked for only after "&pg=", and the number is read from at + 4:
        // "href=search.asp?q=x&pg=9#search" gives 9.
        const qsizetype end = address.indexOf(QLatin1String("#search"), at < 0 ? 0 : at);
        if (at >= 0 && end > at) Count = NumberAt(address.first(end), at + 4);
        return false;
    }
    bool Text(QStringView text) override
    {
        if (!m_afterNext && text.contains(u"next\u00bb", Qt::CaseInsensitive)) m_afterNext = true;
        // When the raw text fails, the check is repeated on the decoded text, but only if an "&"
        // could hide an encoded "»".
        if (!m_afterNext && text.contains(u'&') &&
            DecodeCharacterReferences(text.toString()).contains(u"next\u00bb", Qt::CaseInsensitive))
            m_afterNext = true;
        return true;
    }

    qint64 Count = 0;

private:
    bool m_afterNext = false;
};

class NetworkPages : public PageScanner::Visitor
{
public:
    explicit NetworkPages(const QString& root) : m_root(root) {}
    bool Anchor(const QList<QStringView>& tokens) override
    {
        if (tokens.isEmpty() || !tokens[0].startsWith(QLatin1String("href=index.php?network_id="), Qt::CaseInsensitive))
            return true;
        // The address after "href=" is appended to the root. The set keeps each page once, at its
        // first place in page order.
        const QString page = m_root + tokens[0].mid(5).toString();
        if (!m_seen.contains(page)) {
            m_seen.insert(page);
            Pages.append(page);
        }
        return true;
    }
    bool Text(QStringView) override { return true; }

    QStringList Pages;

private:
    QString m_root;
    QSet<QString> m_seen;
};

class NetworkChannels : public PageScanner::Visitor
{
public:
    bool Anchor(const QList<QStringView>& tokens) override
    {
        if (tokens.size() >= 2 && tokens[1].startsWith(QLatin1String("title=connect to"), Qt::CaseInsensitive) &&
            tokens[0].startsWith(QLatin1String("href=irc://"), Qt::CaseInsensitive) && tokens[0].endsWith(u'/'))
            m_server = tokens[0].mid(5).toString();
        return true;
    }
    bool Text(QStringView text) override
    {
        if (m_server.isEmpty() || !text.startsWith(u'#')) return true;
        // A channel name ends at the first blank; what follows is a remark of the page.
        QStringView name = text.mid(1);
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i].unicode() <= 32) {
                name = name.first(i);
                break;
            }
        }
        if (!name.isEmpty()) Links.append(m_server + name.toString());
        return true;
    }

    QStringList Links;

private:
    QString m_server;
};

// The page's lines, without their line ends.
QList<QStringView> Lines(QStringView page)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    // The loop runs while start <= size, so a last line without a line end is kept, and so is the
    // empty line after a trailing newline: "a\r\nb\n" gives "a", "b" and "".
    while (start <= page.size()) {
        qsizetype end = page.indexOf(u'\n', start);
        if (end < 0) end = page.size();
        QStringView line = page.mid(start, end - start);
        if (line.endsWith(u'\r')) line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

QStringView CutPacketnewsPage(QStringView page)
{
    static const QLatin1String kContents("<!-- contents starts here -->");
    static const QLatin1String kResults("<td nowrap align=right bgcolor=#3366cc><font color=#ffffff size=-1>results");
    qsizetype start = 0;
    while (start <= page.size()) {
        qsizetype end = page.indexOf(u'\n', start);
        if (end < 0) end = page.size();
        const QStringView line = page.mid(start, end - start);
        // The contents marker may stand anywhere in the line, but the results cell must begin it.
        // The view starts at the beginning of that line.
        if (line.contains(kContents, Qt::CaseInsensitive) || line.startsWith(kResults, Qt::CaseInsensitive))
            return page.mid(start);
        start = end + 1;
    }
    return page;
}

QStringList ResultLinks(QStringView page)
{
    LinkCollector collector;
    PageScanner::Scan(page, collector);
    return std::move(collector.Links);
}

qint64 PacketnewsPageCount(QStringView page)
{
    PacketnewsLastPage finder;
    PageScanner::Scan(page, finder);
    return finder.Count;
}

qint64 IrcSpyPageCount(QStringView page)
{
    IrcSpyLastPage finder;
    PageScanner::Scan(page, finder);
    return finder.Count;
}

QStringList PacketnewsNetworkPages(QStringView page, const QString& root)
{
    NetworkPages finder(root);
    PageScanner::Scan(page, finder);
    return std::move(finder.Pages);
}

QStringList PacketnewsChannelLinks(QStringView page)
{
    NetworkChannels finder;
    PageScanner::Scan(page, finder);
    return std::move(finder.Links);
}

QStringList IrcSpyDirectoryLinks(QStringView page)
{
    const QList<QStringView> lines = Lines(page);
    qsizetype first = -1;
    qsizetype last = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first "//START//" line opens the records. "//END//" is searched backward, so the
        // last such line closes them. Without an end line, the records run to the page's end.
        if (lines[i].trimmed() == u"//START//") {
            first = i + 1;
            break;
        }
    }
    if (first < 0) return {};
    for (qsizetype i = lines.size() - 1; i >= first; --i) {
        if (lines[i].trimmed() == u"//END//") {
            last = i;
            break;
        }
    }
    QStringList links;
    for (qsizetype i = first; i < last; ++i) {
        const QStringView line = lines[i];
        const qsizetype afterId = line.indexOf(u',');
        if (afterId < 0) continue;
        const QStringView rest = line.mid(afterId + 1);
        const qsizetype comma = rest.indexOf(u',');
        // A comma right at the start of the rest means an empty host field, and the record is
        // dropped.
        if (comma <= 0) continue;
        const QStringView host = rest.first(comma).trimmed();
        QStringView channel = rest.mid(comma + 1).trimmed();
        const qsizetype blank = channel.indexOf(u' ');
        if (blank >= 0) channel = channel.first(blank);
        // The list's rows hold the channel without its "#".
        if (channel.startsWith(u'#')) channel = channel.mid(1);
        // A host with a slash or a blank in it is no host: the record is damaged.
        if (host.isEmpty() || channel.isEmpty() || host.contains(u'/') || host.contains(u' ') || host.contains(u'\t'))
            continue;
        links.append(QStringLiteral("irc://") + host.toString() + u'/' + channel.toString());
    }
    return links;
}

} // namespace quillon::veldtan
