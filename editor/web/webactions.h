#pragma once

#include "web/webactionsteps.h"
#include "web/webservice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillon::veldtan {

// The "get channels" page's three actions as scripts over WebActionSteps:
// they download pages, report status and progress and hand the links they
// find to the list. Each reads no more pages than the limits allow.

// The keyword text as searched: commas part keywords, blanks inside one become "+", empty ones are dropped.
QStringList SearchKeywords(const QString& text);

// Keyword search on the services given (one, or all four in their order).
WebOutcome RunKeywordSearch(WebActionSteps& steps, const WebServiceRoots& roots, const QList<WebService>& services,
                            const QString& keywordText, bool includeOfflineBots);

// One page by its address.
WebOutcome RunSinglePage(WebActionSteps& steps, const QString& address);

// A service's network directory (Packetnews or IRCSpy).
WebOutcome RunNetworkDirectory(WebActionSteps& steps, const WebServiceRoots& roots, WebService service);

} // namespace quillon::veldtan
