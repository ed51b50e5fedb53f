// The web channel search's page parsing at size, against a bare regular
// expression over the same text in the same run:
//  - one 2 MB result page with 20,000 links: the editor's link rule (tags,
//    tokens, quotes, "connect to" and server links left out) next to a
//    QRegularExpression global match of irc://[^"' <>]+ collecting the matches;
//  - five such pages (100,000 distinct links) parsed into one found-link list
//    (lower-cased, unique), next to the same match over the five pages.
// Best of several runs, in wall-clock and in the thread's CPU time.

#include "benchoptions.h"
#include "formats/ircurllist.h"
#include "web/pageparsers.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace quillon;
using namespace quillon::veldtan;

namespace {

struct Timing
{
    double Wall = 1e30;
    double Cpu = 1e30;
};

Timing BestOf(int runs, const std::function<void()>& work)
{
    Timing best;
    for (int r = 0; r < runs; ++r) {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = bench::ThreadCpuSeconds();
        work();
        best.Wall = std::min(best.Wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
        best.Cpu = std::min(best.Cpu, bench::ThreadCpuSeconds() - cpu);
    }
    return best;
}

// A result page as the services write them: a table row per pack with the
// channel link, its text and some cells around it, about 100 bytes a link.
QString ResultPage(int page, int links)
{
    QString text = QStringLiteral("<html><head><title>results</title></head><body>\n<!-- contents starts here -->\n<table>\n");
    for (int l = 0; l < links; ++l) {
        text += QStringLiteral("<tr class=\"r\"><td><a href=\"irc://irc.net%1.org/Chan%2x%3\">#Chan%3</a></td>"
                               "<td>%4 packs</td><td>1.2G</td></tr>\n")
                    .arg(l % 500)
                    .arg(page)
                    .arg(l)
                    .arg(l % 97);
    }
    text += QStringLiteral("</table></body></html>\n");
    return text;
}

qsizetype RegexMatches(const QRegularExpression& pattern, const QString& page, QStringList& found)
{
    qsizetype count = 0;
    for (auto it = pattern.globalMatch(page); it.hasNext();) {
        found.append(it.next().captured());
        ++count;
    }
    return count;
}

void Print(const char* what, const Timing& editor, const Timing& regex)
{
    std::printf("%s: wall editor %.1f ms, regex %.1f ms, ratio %.2fx; CPU editor %.1f ms, regex %.1f ms, ratio %.2fx\n",
                what, editor.Wall * 1e3, regex.Wall * 1e3, bench::Ratio(editor.Wall, regex.Wall), editor.Cpu * 1e3,
                regex.Cpu * 1e3, bench::Ratio(editor.Cpu, regex.Cpu));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    bench::ReadIntOptions(argc, argv, {{"--runs", &runs, 1}});

    constexpr int kLinksPerPage = 20000;
    QStringList pages;
    for (int p = 0; p < 5; ++p)
        pages.append(ResultPage(p, kLinksPerPage));
    const QRegularExpression pattern(QStringLiteral("irc://[^\"' <>]+"));
    pattern.optimize();

    const Timing onePage = BestOf(runs, [&] {
        if (ResultLinks(CutPacketnewsPage(pages[0])).size() != kLinksPerPage) std::abort();
    });
    const Timing oneRegex = BestOf(runs, [&] {
        QStringList found;
        if (RegexMatches(pattern, pages[0], found) != kLinksPerPage) std::abort();
    });
    const QByteArray title =
        QStringLiteral("parse one page (%1 MB, %2 links)").arg(pages[0].toUtf8().size() / 1e6, 0, 'f', 2).arg(kLinksPerPage).toUtf8();
    Print(title.constData(), onePage, oneRegex);

    const Timing list = BestOf(runs, [&] {
        IrcUrlList links;
        for (const QString& page : pages) {
            // As the found-link list takes a page's links: room first, then each by the link rule.
            const QStringList found = ResultLinks(CutPacketnewsPage(page));
            links.Reserve(found.size());
            for (const QString& link : found)
                links.Add(link);
        }
        if (links.Count() != 5 * kLinksPerPage) std::abort();
    });
    const Timing listRegex = BestOf(runs, [&] {
        QStringList found;
        qsizetype count = 0;
        for (const QString& page : pages)
            count += RegexMatches(pattern, page, found);
        if (count != 5 * kLinksPerPage) std::abort();
    });
    Print("five pages into a list of 100,000 links", list, listRegex);

    // Where the list's time goes: the links of the five pages added alone.
    QList<QStringList> parsed;
    for (const QString& page : pages)
        parsed.append(ResultLinks(page));
    const Timing addOnly = BestOf(runs, [&] {
        IrcUrlList links;
        for (const QStringList& pageLinks : parsed) {
            links.Reserve(pageLinks.size());
            for (const QString& link : pageLinks)
                links.Add(link);
        }
    });
    std::printf("  of which adding 100,000 links to the list: wall %.1f ms, CPU %.1f ms\n", addOnly.Wall * 1e3,
                addOnly.Cpu * 1e3);
    return 0;
}
