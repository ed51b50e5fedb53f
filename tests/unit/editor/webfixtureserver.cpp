/*
 * Runs a lighttpd test server over the fixture pages and rewrites each service's query URLs onto
 * static files, so that "advanced_search.php?kw=x&io=0&page=3" under /packetnews/ is served from
 * "/packetnews/search/x-io0-page3.html". roots() and rootArguments() point every service at
 * "/<service name>/" on this server, the same prefixes the rewrite rules expect. requestedPaths()
 * reads back what the server logged, so tests can check which requests were made.
 */
#include "webfixtureserver.h"

namespace quillon::veldtan::test {

WebFixtureServer::WebFixtureServer()
{
    quillon::test::LighttpdServer::Options options;
    options.documentRoot = QStringLiteral(QUILLON_FIXTURES_DIR "/veldtan/web");
    // Every rule is anchored with ^ and $, so a query with extra or reordered parameters matches
    // no rule. That is why the paged Packetnews and IrcSpy searches need their own rules.
    options.rewrites = {
        {"^/packetnews/advanced_search\\.php\\?kw=([^&]*)&io=([01])$", "/packetnews/search/$1-io$2.html"},
        {"^/packetnews/advanced_search\\.php\\?kw=([^&]*)&io=([01])&page=([0-9]+)$",
         "/packetnews/search/$1-io$2-page$3.html"},
        {"^/packetnews/index\\.php\\?goto=networks$", "/packetnews/networks.html"},
        {"^/packetnews/index\\.php\\?network_id=([0-9]+)$", "/packetnews/network-$1.html"},
        {"^/ircspy/search\\.asp\\?searchtext=([^&]*)$", "/ircspy/search/$1.html"},
        {"^/ircspy/search\\.asp\\?searchtext=([^&]*)&pg=([0-9]+)$", "/ircspy/search/$1-pg$2.html"},
        {"^/ircspy/list\\.asp$", "/ircspy/list.txt"},
        {"^/xdccspy/default\\.asp\\?searchstring=([^&]*)$", "/xdccspy/search/$1.html"},
        {"^/xdccz/index\\.php\\?start=0&end=100000&search_string=([^&]*)$", "/xdccz/search/$1.html"},
    };
    m_server = std::make_unique<quillon::test::LighttpdServer>(options);
}

bool WebFixtureServer::start()
{
    return m_server->start();
}

WebServiceRoots WebFixtureServer::roots() const
{
    WebServiceRoots roots;
    // The root of each service is the server URL plus "/<service name>/", which lines up with the
    // path prefixes in the rewrite rules.
    for (const WebService service : kWebServices)
        roots.SetRoot(service, m_server->url(QLatin1Char('/') + WebServiceName(service) + QLatin1Char('/')));
    return roots;
}

QStringList WebFixtureServer::rootArguments() const
{
    QStringList arguments;
    const WebServiceRoots all = roots();
    for (const WebService service : kWebServices)
        arguments << QStringLiteral("--root") << WebServiceName(service) + QLatin1Char('=') + all.Root(service);
    return arguments;
}

QStringList WebFixtureServer::requestedPaths() const
{
    QStringList paths;
    for (const QString& request : m_server->requests()) {
        // Each logged request is split at blanks and its second token, the target, is kept.
        // Entries with fewer than two tokens are skipped.
        const QStringList parts = request.split(QLatin1Char(' '));
        if (parts.size() >= 2) paths.append(parts[1]);
    }
    return paths;
}

} // namespace quillon::veldtan::test
