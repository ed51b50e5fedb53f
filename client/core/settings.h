#pragma once

#include <QString>
#include <array>
#include <optional>

namespace quillon {

// The program-wide values of the settings file (ini/settings.ini), as the
// settings store reads them at start. Every field is named exactly as its key
// in the file; a numbered family of keys ("timeout1" .. "timeout4") is one
// array named without the number, index 0 holding key 1. The initial values
// are the ones a missing key takes. The nick list and the DNS server list are
// not here: reading them merges old keys and may detect the system's servers,
// so SettingsStore::ReadNickList and ReadDNSServerList produce them.

// "firewallwhat": 1 none, 2 DCC only, 3 server only, 4 both; other values none.
enum class FirewallWhat { None, Dcc, Server, Both };
// "firewalltype": 1 SOCKS4, 2 SOCKS5, 3 HTTP proxy; other values SOCKS4.
enum class FirewallType { Socks4, Socks5, Http };

FirewallWhat FirewallWhatFromKey(int value);
int FirewallWhatToKey(FirewallWhat what);
FirewallType FirewallTypeFromKey(int value);
int FirewallTypeToKey(FirewallType type);

// An inclusive range of TCP ports.
struct PortRange
{
    quint16 first = 49152;
    quint16 last = 49200;
    bool operator==(const PortRange&) const = default;
};

// "first-last" or one port; blanks allowed around the numbers, the bounds may
// come in either order. Ports below 1024 (reserved to the system) and above
// 65535 are clamped into 1024..65535. nullopt for anything else.
std::optional<PortRange> ParsePortRange(const QString& text);
QString PortRangeText(const PortRange& range);

struct Settings
{
    QString name;
    QString email;
    // Ends with "/". Missing or empty: the "downloads" folder of the data home.
    QString downloaddir;
    // "" or a folder ending with "/".
    QString completeddir;
    bool separatefolder = false;
    int maxtransfers = 2;
    int maxretries = 999;
    // Requesting, Removing, Cancelling, Resuming; seconds, at least 1.
    std::array<int, 4> timeout{180, 180, 240, 180};
    // Locally queued, Transfer failed, Queue full, Timed out; seconds, at least 150.
    std::array<int, 4> retrydelay{150, 150, 150, 150};
    int rerequest = 30;
    // Seconds between a request becoming Requesting and its command going to
    // the bot (a quick cancel or an earlier reply can still overtake it).
    int requestdelay = 5;
    static constexpr int kMaxRequestDelay = 300;
    int reconnectinterval = 1;
    bool maxbandwidthenabled = false;
    int maxbandwidth = 8; // in steps of 10 KB/s
    bool rollbackenabled = true;
    int rollbackbytes = 8192;
    bool bindtolocalportenabled = false;
    int bindtolocalport = 3313;
    // Passive DCC (the bot connects to us): the ports the client listens on,
    // first to last. "dccportrange" in the file, e.g. "49152-49200".
    PortRange dccportrange;
    // The address announced to the bot for passive DCC (an IP literal, e.g.
    // the router's public one behind NAT); empty: the local address of the
    // network's IRC connection.
    QString dccaddress;
    QString soundonerror;
    QString soundoncompletion;
    bool autoclear = false;
    bool autoclear2 = false;
    bool disablerecovery = false;
    int shutdownwhat = 1;
    bool allowprivatemessages = false;
    bool dedicatedpmwindow = false;
    QString versionreply;
    QString quitmessage;
    bool showpingpong = false;
    QString timestampsformat = QStringLiteral("[hh:mm]");
    bool identenabled = false;
    QString identsystem = QStringLiteral("UNIX");
    QString identname;
    QString identport = QStringLiteral("113");
    // Colour values as the file holds them (0x00BBGGRR as decimal text).
    std::array<QString, 6> color{QStringLiteral("255"),     QStringLiteral("973905"),
                                 QStringLiteral("4227327"), QStringLiteral("255"),
                                 QStringLiteral("9220607"), QStringLiteral("16777215")};
    FirewallWhat firewallwhat = FirewallWhat::None;
    FirewallType firewalltype = FirewallType::Socks4;
    QString firewallhost;
    int firewallport = 1080;
    QString firewalluserid;
    // Deciphered; the file holds it enciphered.
    QString firewallpass;
    bool onlyshowconnected = true;
    bool rememberpos = true;
    int quillonws = 0; // 0 maximized, 1 minimized, 2 normal
    bool minimizetotray = true;
    bool minimizeonclose = false;
    bool autoupdate = true;
    bool autoassociate = true;
    bool fastaddirclinks = false;
    bool readytouse = true;
    bool disableac = true;
    bool disableaj = true;
    int internalbrowser = 0;
    bool splashscreenenabled = true;
    bool showwelcome = true;
    bool firststart = true;
    bool secondstart = true;
    bool displayonstartup = true;
    // A file name in the "ini" folder that exists; otherwise "tarvik.xml".
    QString defaultloadonstartup = QStringLiteral("tarvik.xml");
    bool enableloadonstartup = false;
    int lastsearchtype = 0;

    // Packet list columns.
    bool colbot = true;
    bool colno = true;
    bool coldesc = true;
    bool colsize = true;
    bool colchannel = true;
    bool colnetwork = true;
    bool colslots = true;
    bool colqueue = true;
    bool colspeed = true;
    bool colrecord = false;
    bool colscore = true;
    // Search result columns.
    bool colbot2 = true;
    bool colno2 = true;
    bool coldesc2 = true;
    bool colsize2 = true;
    bool colchannel2 = true;
    bool colnetwork2 = true;
    bool colslots2 = true;
    bool colqueue2 = true;
    bool colspeed2 = true;
    bool colrecord2 = false;
    bool colscore2 = true;
    // Queue columns.
    bool colbot3 = true;
    bool colno3 = true;
    bool colnetwork3 = true;
    bool colchannel3 = true;
    bool colstatus = true;
    bool colpercent = true;
    bool colsize3 = true;
    bool coltfr = true;
    bool colestimated = true;
    bool coldesc3 = true;
    bool colcount = true;
    bool collr = true;
    bool colqp = true;
    bool colkb = true;

    // Periodic network and channel clean-up and idle leaving.
    bool actionenabled = true;
    bool actionenabled2 = false;
    // Minutes: empty-channel age, clean-up interval, idle age (at least 1,
    // else 30), leaving interval (at least 1, else 60).
    std::array<int, 4> actioninterval{30, 60, 30, 60};
    std::array<bool, 3> channelaction{false, false, true};
    std::array<bool, 3> networkaction{false, false, true};

    QString AutoSaveFileName = QStringLiteral("autosave.qvl");
    int AutoSaveInterval = 30;

    // Passphrase of the string cipher, shared with the editor.
    QString cipherpassphrase;

    Settings();
};

// Keeps the clean-up intervals (minutes) within 1..300, as the settings
// dialog does: an empty-channel age of 0 would make every channel just
// joined empty, and a clean-up that removes would empty the user's list. The
// idle age and the leaving interval below 1 become 30 and 60.
void ClampActionIntervals(std::array<int, 4>& intervals);

// The [positions] section: window rectangles, panel sizes, toolbar places and
// the widths ("…column") and display positions ("…columnp") of the list
// columns, each array indexed by the column number of its key.
struct Positions
{
    int mftop = 56;
    int mfleft = 116;
    int mfbottom = 700;
    int mfright = 928;
    int left = 160;
    int bottom = 160;
    int dockpos1 = 0;
    int dockpos3 = 10000; // 10000: at the right end
    std::array<int, 14> queuecolumn{75, 35, 70, 70, 70, 40, 50, 60, 80, 220, 35, 120, 30, 30};
    std::array<int, 14> queuecolumnp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    std::array<int, 6> xdcccolumn{125, 125, 125, 100, 30, 125};
    std::array<int, 6> xdcccolumnp{0, 1, 2, 3, 4, 5};
    std::array<int, 11> plcolumn{94, 40, 273, 50, 70, 90, 48, 57, 70, 70, 39};
    std::array<int, 11> plcolumnp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int pfleft = 0;
    int pftop = 0;
    int pfheight = 314;
    int pfwidth = 534;
    int pfws = 0; // 0: maximized
    std::array<int, 11> rlcolumn{94, 40, 273, 50, 70, 90, 48, 57, 70, 70, 39};
    std::array<int, 11> rlcolumnp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

} // namespace quillon
