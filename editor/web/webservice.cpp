/*
 * Holds each pack-search service's fixed facts and the request text used for it. A table indexed
 * by the enum's value gives each service's name and default root, so the table's order must follow
 * WebService. The request helpers build paths relative to a root. WebServiceRoots keeps one
 * checked root per service and loads and saves it in settings under a key made from the service's
 * name.
 */
#include "web/webservice.h"

#include <QStringList>

namespace quillon::veldtan {

namespace {

struct ServiceInfo
{
    const char* Name;
    const char* DefaultRoot;
};

const ServiceInfo& Info(WebService service)
{
    static const ServiceInfo kInfo[] = {
        {"packetnews", "http://www.packetnews.com/"},
        {"ircspy", "http://www.ircspy.com/"},
        {"xdccspy", "http://www.xdccspy.com/"},
        {"xdccz", "http://www.xdccz.com/"},
    };
    // Indexed by the enum's integer value, Packetnews at 0 through Xdccz at 3.
    return kInfo[int(service)];
}

QString SettingsKey(WebService service)
{
    // Example: IrcSpy's root is stored under "WebSearch/ircspyRoot".
    return QStringLiteral("WebSearch/") + WebServiceName(service) + QStringLiteral("Root");
}

// Every word percent-encoded, the "+" between words kept as the query's blank.
QString EncodedKeyword(const QString& keyword)
{
    // Example: "red+car&co" splits into "red" and "car&co", and the second becomes "car%26co",
    // giving "red+car%26co".
    QStringList words = keyword.split(u'+');
    for (QString& word : words)
        word = QString::fromLatin1(QUrl::toPercentEncoding(word));
    return words.join(u'+');
}

} // namespace

QString WebServiceName(WebService service)
{
    return QString::fromLatin1(Info(service).Name);
}

std::optional<WebService> WebServiceByName(const QString& name)
{
    for (const WebService service : kWebServices) {
        // Names match regardless of case, so "IRCSpy" finds IrcSpy.
        if (name.compare(WebServiceName(service), Qt::CaseInsensitive) == 0) return service;
    }
    return std::nullopt;
}

QString WebServiceOfflineText(WebService service)
{
    return WebServiceName(service) + QStringLiteral(" database offline");
}

bool WebServiceHasPages(WebService service)
{
    return service == WebService::Packetnews || service == WebService::IrcSpy;
}

QString SearchRequest(WebService service, const QString& keyword, bool includeOfflineBots)
{
    const QString encoded = EncodedKeyword(keyword);
    switch (service) {
    case WebService::Packetnews:
        return QStringLiteral("advanced_search.php?kw=") + encoded +
               (includeOfflineBots ? QStringLiteral("&io=0") : QStringLiteral("&io=1"));
    case WebService::IrcSpy: return QStringLiteral("search.asp?searchtext=") + encoded;
    case WebService::XdccSpy: return QStringLiteral("default.asp?searchstring=") + encoded;
    // Xdccz has no pages, so its single request asks for results 0 to 100000 at once.
    case WebService::Xdccz: return QStringLiteral("index.php?start=0&end=100000&search_string=") + encoded;
    }
    return {};
}

QString PageSuffix(WebService service, qint64 page)
{
    switch (service) {
    case WebService::Packetnews: return QStringLiteral("&page=%1").arg(page);
    case WebService::IrcSpy: return QStringLiteral("&pg=%1").arg(page);
    case WebService::XdccSpy:
    case WebService::Xdccz: break;
    }
    // Services without pages get "", which leaves the request unchanged.
    return {};
}

QString DirectoryRequest(WebService service)
{
    switch (service) {
    case WebService::Packetnews: return QStringLiteral("index.php?goto=networks");
    case WebService::IrcSpy: return QStringLiteral("list.asp");
    case WebService::XdccSpy:
    case WebService::Xdccz: break;
    }
    return {};
}

WebServiceRoots::WebServiceRoots()
{
    // Every service starts at its default, so Root gives a known service a root even before Load.
    for (const WebService service : kWebServices)
        m_roots.insert(service, DefaultRoot(service));
}

QString WebServiceRoots::DefaultRoot(WebService service)
{
    return QString::fromLatin1(Info(service).DefaultRoot);
}

bool WebServiceRoots::SetRoot(WebService service, const QString& root)
{
    QString text = root.trimmed();
    // The check runs on the trimmed text, and a rejected root leaves the map as it was.
    if (!IsWebAddress(QUrl(text))) return false;
    if (!text.endsWith(u'/')) text += u'/';
    m_roots.insert(service, text);
    return true;
}

void WebServiceRoots::Load(QSettings& settings)
{
    for (const WebService service : kWebServices) {
        const QString value = settings.value(SettingsKey(service)).toString();
        // A missing or empty setting keeps the default, and SetRoot ignores a stored value that is
        // not a web address.
        if (!value.isEmpty()) SetRoot(service, value);
    }
}

void WebServiceRoots::Save(QSettings& settings) const
{
    for (const WebService service : kWebServices)
        settings.setValue(SettingsKey(service), Root(service));
}

bool WebServiceRoots::IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace quillon::veldtan
