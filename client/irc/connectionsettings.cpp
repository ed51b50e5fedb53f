/*
 * Copies the user's settings into one ConnectionSettings value for a connection thread, along with
 * the DNS server list it is handed. The DNS, connect and read time-outs keep the struct's
 * defaults. The proxy is used only when the firewall setting covers server connections.
 */
#include "irc/connectionsettings.h"

namespace quillon {

ConnectionSettings ConnectionSettings::FromSettings(const Settings& settings, const QStringList& dnsServers)
{
    ConnectionSettings result;
    result.dnsServers = dnsServers;
    result.fullName = settings.name;
    result.versionReply = settings.versionreply;
    result.email = settings.email;
    result.showPingPong = settings.showpingpong;
    result.useProxy = settings.firewallwhat == FirewallWhat::Server || settings.firewallwhat == FirewallWhat::Both;
    result.proxyType = settings.firewalltype;
    result.proxyHost = settings.firewallhost;
    result.proxyPort = quint16(settings.firewallport);
    result.proxyUser = settings.firewalluserid;
    result.proxyPassword = settings.firewallpass;
    return result;
}

} // namespace quillon
