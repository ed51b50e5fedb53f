#pragma once

#include "support/peers/lighttpdserver.h"
#include "web/webservice.h"

#include <memory>

namespace quillon::veldtan::test {

// lighttpd serving the pack-search fixture pages (fixtures/veldtan/web), with
// each service's requests mapped onto its files, and the roots pointing there.
class WebFixtureServer
{
public:
    WebFixtureServer();
    bool start();
    quillon::test::LighttpdServer& server() { return *m_server; }
    WebServiceRoots roots() const;
    // "--root SERVICE=URL" for every service.
    QStringList rootArguments() const;
    // Requests the log shows, as "path?query".
    QStringList requestedPaths() const;

private:
    std::unique_ptr<quillon::test::LighttpdServer> m_server;
};

} // namespace quillon::veldtan::test
