#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillon::veldtan {

// What the editor takes from the pages of the pack-search services. Each
// function reads one page's text and keeps nothing.

// Drops what comes before a Packetnews page's contents: everything before the
// first line that holds "<!-- contents starts here -->" or begins with the
// results header cell (both compared in lower case). A page without either
// marker is left whole. The result is a view into `page`.
QStringView CutPacketnewsPage(QStringView page);

// Result links: the irc:// address of every anchor token "href=irc://..."
// that is no bare server link (ending in "/"), in anchors that are no
// "connect to" links.
QStringList ResultLinks(QStringView page);

// The number of result pages a Packetnews first page names in its "last
// page" anchor (the number after "&page="); 0 when it names none.
qint64 PacketnewsPageCount(QStringView page);

// The number of result pages an IRCSpy first page names in the first
// "search.asp" anchor after its "next»" text (between "&pg=" and "#search");
// 0 when it names none.
qint64 IrcSpyPageCount(QStringView page);

// The network pages a Packetnews directory page links to ("index.php?network_id="
// anchors), each as root + the anchor's address, once each, in page order.
QStringList PacketnewsNetworkPages(QStringView page, const QString& root);

// The channel links of one Packetnews network page: a "connect to" anchor
// with a server link sets the server, and every later text beginning with
// "#" is a channel there.
QStringList PacketnewsChannelLinks(QStringView page);

// The channel links of IRCSpy's network list: the comma-separated records
// between the "//START//" and "//END//" lines ("id,host,channel ..."). A page
// without the start line holds no records.
QStringList IrcSpyDirectoryLinks(QStringView page);

} // namespace quillon::veldtan
