#pragma once

#include <QMap>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace quillon::veldtan {

// The pack-search web sites the editor collects channel links from, in the
// order "all" searches them.
enum class WebService { Packetnews, IrcSpy, XdccSpy, Xdccz };

inline constexpr std::array<WebService, 4> kWebServices = {WebService::Packetnews, WebService::IrcSpy,
                                                            WebService::XdccSpy, WebService::Xdccz};

// The service's entry in the site list ("packetnews", ...), also its name on the command line.
QString WebServiceName(WebService service);
std::optional<WebService> WebServiceByName(const QString& name);
// Its status text when a search page comes back empty ("packetnews database offline").
QString WebServiceOfflineText(WebService service);
// Whether its results come on several pages; those two also have a network directory.
bool WebServiceHasPages(WebService service);

// The keyword search's first request, relative to the service's root: the
// keyword (blanks already "+") percent-encoded word by word.
QString SearchRequest(WebService service, const QString& keyword, bool includeOfflineBots);
// The suffix that asks for result page n.
QString PageSuffix(WebService service, qint64 page);
// The network directory's request relative to the root ("" for services without one).
QString DirectoryRequest(WebService service);

// The services' root addresses: settings of the editor, each with a default.
// Only http and https roots are taken; a root always ends in "/".
class WebServiceRoots
{
public:
    WebServiceRoots();

    QString Root(WebService service) const { return m_roots.value(service); }
    static QString DefaultRoot(WebService service);
    // False, and the root unchanged, for anything but an http or https address.
    bool SetRoot(WebService service, const QString& root);

    void Load(QSettings& settings);
    void Save(QSettings& settings) const;

    // An address the editor may fetch: http or https with a host.
    static bool IsWebAddress(const QUrl& url);

private:
    QMap<WebService, QString> m_roots;
};

} // namespace quillon::veldtan
