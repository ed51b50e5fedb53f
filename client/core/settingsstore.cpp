/*
 * Reads and writes the settings file through one in-memory IniFile, m_ini. Every public operation
 * reloads the file from m_path first, then reads or edits, and saves when something changed, so
 * edits made on disk in between are not lost. ReadSettings fills a Settings through KeyReader,
 * which falls back to the field's initial value and collects warnings for values that are not
 * numbers. It also removes obsolete keys, corrects some out-of-range values in the file, enciphers
 * a clear-text firewall password and asks through UserPrompt to create missing folders. Nick, DNS
 * server and ignore lists, and the [positions] layout, have their own read and write methods.
 */
#include "core/settingsstore.h"

#include "common/trace.h"
#include "core/dnsdetect.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"

#include <QDir>
#include <QHostAddress>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillon {

namespace {

// Section names built once from the class constants, so reads and writes in this file name the
// same sections.
const QString kSettings = QLatin1String(SettingsStore::kSettingsSection);
const QString kPositions = QLatin1String(SettingsStore::kPositionsSection);
const QString kIgnoreList = QLatin1String(SettingsStore::kIgnoreSection);

// Keys of older versions, removed at every start.
const char* const kUpgradeKeys[] = {
    "dnsserver",
    "download_file",
    "download_file_exists",
    "download_file_default",
    "download_file_exists_default",
    "proxy",
    "proxyusername",
    "proxypassword",
    "displaycutoff",
    "autoaddtofavorite",
    "fastclose",
};

// A time-out below 1 second is replaced by 60, not by 1, while a retry delay below 150 becomes 150
// itself. For example, timeout3=0 reads as 60.
constexpr int kMinTimeout = 1;
constexpr int kTimeoutFallback = 60;
constexpr int kMinRetryDelay = 150;
// Used both as the default of the "nicks" key and when that key splits into nothing, so the nick
// list is never empty.
const QString kDefaultNick = QStringLiteral("your_nick");
const QString kDefaultNetworkList = QStringLiteral("tarvik.xml");
const QString kLocalDnsServer = QStringLiteral("127.0.0.1");

// "1"/"0" is what Flag reads back, since Flag treats any nonzero number as true.
QString Bool(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Appends one "/" unless it is already there: "a/b" becomes "a/b/". ReadSettings checks for empty
// text first, since "" would become "/".
QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// SkipEmptyParts drops only zero-length pieces, so blank pieces are trimmed and then removed. With
// commas, "a, ,b" gives "a", " ", "b", then "a", "", "b", and finally "a", "b".
QStringList SplitList(const QString& text, const QRegularExpression& separators)
{
    QStringList items = text.split(separators, Qt::SkipEmptyParts);
    for (QString& item : items)
        item = item.trimmed();
    items.removeAll(QString());
    return items;
}

QStringList SplitAtCommas(const QString& text)
{
    // Compiled once per process and reused by every call.
    static const QRegularExpression comma(QStringLiteral(","));
    return SplitList(text, comma);
}

QStringList SplitAtCommasAndBlanks(const QString& text)
{
    static const QRegularExpression commaOrBlank(QStringLiteral("[,\\s]+"));
    return SplitList(text, commaOrBlank);
}

// Decimal, or "0x" hexadecimal as the old INI layer accepted.
std::optional<int> ParseInt(const QString& text)
{
    // Decimal is tried first. Only if that fails and the text starts with 0x or 0X is the rest
    // read in base 16: "0x1F" gives 31. "1F" and values beyond the int range give nullopt.
    bool ok = false;
    int value = text.toInt(&ok, 10);
    if (!ok && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = text.mid(2).toInt(&ok, 16);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Typed reads of one section that fall back to the default and leave a
// warning when a value is not a number.
class KeyReader
{
public:
    // Holds references to the IniFile and to the caller's warning list, so it must not outlive
    // either; both users keep it as a local.
    KeyReader(const IniFile& ini, QString section, QStringList& warnings)
        : m_ini(ini), m_section(std::move(section)), m_warnings(warnings)
    {}

    QString String(const QString& key, const QString& defaultValue) const
    {
        return m_ini.ReadString(m_section, key, defaultValue);
    }

    // A missing or empty value takes the default silently; an unreadable one
    // is reported.
    std::optional<int> Number(const QString& key, const QString& defaultText) const
    {
        // Reads with an empty default, so a missing key and an empty value both return nullopt
        // without a warning. An unreadable value also returns nullopt, but with a warning, and
        // callers then keep their default.
        const QString text = m_ini.ReadString(m_section, key, QString());
        if (text.isEmpty()) return std::nullopt;
        const std::optional<int> value = ParseInt(text);
        if (!value) {
            m_warnings.append(
                QStringLiteral("*** Settings file %1, section [%2]: \"%3\" has the value \"%4\", "
                               "which is not a number; using %5 instead. The file keeps the value.")
                    .arg(QDir::toNativeSeparators(m_ini.Path()), m_section, key, text, defaultText));
            Trace(QStringLiteral("[SettingsStore.ReadSettings] -> not a number: [%1] %2=%3")
                      .arg(m_section, key, text));
        }
        return value;
    }

    int Int(const QString& key, int defaultValue) const
    {
        // The default goes in as text only for the warning message.
        return Number(key, QString::number(defaultValue)).value_or(defaultValue);
    }

    bool Flag(const QString& key, bool defaultValue) const
    {
        // Any nonzero number is true ("2" or "-1"), "0" is false, and a word such as "yes" gives a
        // warning and the default.
        const std::optional<int> value = Number(key, Bool(defaultValue));
        return value ? *value != 0 : defaultValue;
    }

    // Keys are prefix plus (index + firstIndex). With 1, actioninterval1..4 fill indexes 0..3; the
    // position arrays pass 0, so queuecolumn0..13 fill 0..13. Each element's current value is its
    // default.
    template <size_t N> void Ints(const QString& prefix, std::array<int, N>& values, int firstIndex) const
    {
        for (size_t i = 0; i < N; ++i)
            values[i] = Int(prefix + QString::number(int(i) + firstIndex), values[i]);
    }

    // Keys are always numbered from 1: channelaction1..3 fill indexes 0..2.
    template <size_t N> void Flags(const QString& prefix, std::array<bool, N>& values) const
    {
        for (size_t i = 0; i < N; ++i)
            values[i] = Flag(prefix + QString::number(i + 1), values[i]);
    }

private:
    const IniFile& m_ini;
    QString m_section;
    QStringList& m_warnings;
};

} // namespace

// Only stores the paths; nothing is read until a method calls Load.
SettingsStore::SettingsStore(const QString& settingsPath, const QString& resolvConfPath)
    : m_path(settingsPath), m_resolvConfPath(resolvConfPath)
{}

// The settings file's absolute folder with a trailing slash; ReadSettings appends the network
// list's file name to it.
QString SettingsStore::IniFolder() const
{
    return WithSlash(QFileInfo(m_path).absolutePath());
}

// The folder above the settings file's folder, plus "downloads". For example,
// /home/u/.q/ini/settings.ini gives /home/u/.q/downloads/.
QString SettingsStore::DefaultDownloadDir() const
{
    QDir home = QFileInfo(m_path).absoluteDir();
    home.cdUp();
    return WithSlash(home.absoluteFilePath(QStringLiteral("downloads")));
}

// Reloads m_ini from disk on every call so that later edits work on the file's current contents.
// On failure it only traces, tagged with the caller's name, and returns false.
bool SettingsStore::Load(const char* where)
{
    QString error;
    if (m_ini.Load(m_path, &error)) return true;
    Trace(QStringLiteral("[%1] -> %2").arg(QLatin1String(where), error));
    return false;
}

// The reason goes to the trace and, if error is not null, to the caller.
bool SettingsStore::Save(const char* where, QString* error)
{
    QString reason;
    if (m_ini.Save(&reason)) return true;
    Trace(QStringLiteral("[%1] -> %2").arg(QLatin1String(where), reason));
    if (error) *error = reason;
    return false;
}

// Reads whatever m_ini currently holds, so callers load first. A missing or empty key gives
// DefaultCipherPassphrase.
QString SettingsStore::Passphrase() const
{
    const QString passphrase = m_ini.ReadString(kSettings, QStringLiteral("cipherpassphrase"), QString());
    return passphrase.isEmpty() ? DefaultCipherPassphrase() : passphrase;
}

// Loads first, so keys not in the list below keep their values in the file. The values written
// differ from some Settings initialisers (maxtransfers 15, maxbandwidth 12). The retry delays of
// 30 are raised to 150 and written back by the next ReadSettings.
bool SettingsStore::WriteDefaultSettings(const QString& downloadDir, QString* error)
{
    QString reason;
    if (!m_ini.Load(m_path, &reason)) {
        Trace(QStringLiteral("[SettingsStore.WriteDefaultSettings] -> %1").arg(reason));
        if (error) *error = reason;
        return false;
    }
    const QList<std::pair<const char*, QString>> values = {
        {"name", QStringLiteral("your_name")},
        {"email", QStringLiteral("your_email")},
        {"downloaddir", WithSlash(downloadDir)},
        {"completeddir", QString()},
        {"maxtransfers", QStringLiteral("15")},
        {"maxretries", QStringLiteral("999")},
        {"timeout1", QStringLiteral("180")},
        {"timeout2", QStringLiteral("180")},
        {"timeout3", QStringLiteral("240")},
        {"timeout4", QStringLiteral("180")},
        {"retrydelay1", QStringLiteral("30")},
        {"retrydelay2", QStringLiteral("30")},
        {"retrydelay3", QStringLiteral("30")},
        {"retrydelay4", QStringLiteral("30")},
        {"maxbandwidthenabled", Bool(false)},
        {"maxbandwidth", QStringLiteral("12")},
        {"rollbackenabled", Bool(true)},
        {"rollbackbytes", QStringLiteral("8192")},
        {"allowprivatemessages", Bool(false)},
        {"showpingpong", Bool(false)},
        {"identenabled", Bool(false)},
        {"identsystem", QStringLiteral("UNIX")},
        {"identname", QStringLiteral("ident_name")},
        {"identport", QStringLiteral("113")},
        {"color1", QStringLiteral("255")},
        {"color2", QStringLiteral("7463168")},
        {"color3", QStringLiteral("4227327")},
        {"color4", QStringLiteral("255")},
        {"color5", QStringLiteral("9220607")},
        {"color6", QStringLiteral("16777215")},
        {"minimizetotray", Bool(true)},
        {"fastaddirclinks", Bool(true)},
        {"firststart", Bool(true)},
    };
    // Every listed key is overwritten in memory, then saved once.
    for (const auto& [key, value] : values)
        m_ini.WriteString(kSettings, QLatin1String(key), value);
    return Save("SettingsStore.WriteDefaultSettings", error);
}

SettingsReadResult SettingsStore::ReadSettings(UserPrompt& prompt)
{
    // The fields of s start at their initialisers, and each read passes the field's own value as
    // its default.
    SettingsReadResult result;
    Settings& s = result.settings;
    QStringList& warnings = result.warnings;

    QString loadError;
    const bool loaded = m_ini.Load(m_path, &loadError);
    // A failed load does not stop the read; it only adds a warning and later prevents the final
    // save.
    if (!loaded) {
        Trace(QStringLiteral("[SettingsStore.ReadSettings] -> %1").arg(loadError));
        warnings.append(QStringLiteral("*** %1 Using the default settings.").arg(loadError));
    }
    // Collects every in-memory edit (deleted old keys, corrected delays, re-enciphered password),
    // so the file is saved at most once, at the end.
    bool changed = false;
    for (const char* key : kUpgradeKeys)
        changed |= m_ini.DeleteKey(kSettings, QLatin1String(key));

    const KeyReader r(m_ini, kSettings, warnings);
    auto str = [&r](const char* key, const QString& def) { return r.String(QLatin1String(key), def); };
    auto num = [&r](const char* key, int def) { return r.Int(QLatin1String(key), def); };
    auto flag = [&r](const char* key, bool def) { return r.Flag(QLatin1String(key), def); };

    s.name = str("name", s.name);
    s.email = str("email", s.email);
    // The user's spelling of the folders is kept: Linux file names are case-sensitive.
    s.downloaddir = str("downloaddir", QString()).trimmed();
    // A blank value gives DefaultDownloadDir; any other value gets a trailing slash.
    s.downloaddir = s.downloaddir.isEmpty() ? DefaultDownloadDir() : WithSlash(s.downloaddir);
    s.completeddir = str("completeddir", QString()).trimmed();
    if (!s.completeddir.isEmpty()) s.completeddir = WithSlash(s.completeddir);
    s.separatefolder = flag("separatefolder", s.separatefolder);
    s.maxtransfers = num("maxtransfers", s.maxtransfers);
    s.maxretries = num("maxretries", s.maxretries);

    // Out-of-range time-outs and retry delays are corrected in the file too,
    // so the settings dialog shows what the client uses. A value that is not a
    // number keeps its default and stays as written.
    for (size_t i = 0; i < s.timeout.size(); ++i) {
        // Keys timeout1..timeout4 fill indexes 0..3. For example, timeout2=0 becomes 60 and "60"
        // is written back, while timeout2=abc gives a warning, keeps 180 and leaves the file as
        // written. There is no upper bound.
        const QString key = QStringLiteral("timeout%1").arg(i + 1);
        const std::optional<int> value = r.Number(key, QString::number(s.timeout[i]));
        if (!value) continue;
        s.timeout[i] = *value;
        if (s.timeout[i] < kMinTimeout) {
            s.timeout[i] = kTimeoutFallback;
            m_ini.WriteString(kSettings, key, QString::number(s.timeout[i]));
            changed = true;
        }
    }
    for (size_t i = 0; i < s.retrydelay.size(); ++i) {
        // For example, retrydelay1=30 becomes 150 and "150" is written back to the file.
        const QString key = QStringLiteral("retrydelay%1").arg(i + 1);
        const std::optional<int> value = r.Number(key, QString::number(s.retrydelay[i]));
        if (!value) continue;
        s.retrydelay[i] = *value;
        if (s.retrydelay[i] < kMinRetryDelay) {
            s.retrydelay[i] = kMinRetryDelay;
            m_ini.WriteString(kSettings, key, QString::number(s.retrydelay[i]));
            changed = true;
        }
    }

    s.rerequest = num("rerequest", s.rerequest);
    // Corrected for the run only: the file keeps what the user wrote.
    s.requestdelay = num("requestdelay", s.requestdelay);
    // Bounded to 0..300 seconds: 500 becomes 300 and -3 becomes 0, each with a warning.
    if (s.requestdelay < 0 || s.requestdelay > Settings::kMaxRequestDelay) {
        const int used = qBound(0, s.requestdelay, Settings::kMaxRequestDelay);
        warnings.append(QStringLiteral("*** Settings file %1, section [settings]: \"requestdelay\" has the value %2, "
                                       "outside 0 to %3 seconds; using %4 instead.")
                            .arg(QDir::toNativeSeparators(m_path))
                            .arg(s.requestdelay)
                            .arg(Settings::kMaxRequestDelay)
                            .arg(used));
        s.requestdelay = used;
    }
    s.reconnectinterval = num("reconnectinterval", s.reconnectinterval);
    s.maxbandwidthenabled = flag("maxbandwidthenabled", s.maxbandwidthenabled);
    s.maxbandwidth = num("maxbandwidth", s.maxbandwidth);
    s.rollbackenabled = flag("rollbackenabled", s.rollbackenabled);
    s.rollbackbytes = num("rollbackbytes", s.rollbackbytes);
    s.bindtolocalportenabled = flag("bindtolocalportenabled", s.bindtolocalportenabled);
    s.bindtolocalport = num("bindtolocalport", s.bindtolocalport);
    // A missing or blank key keeps 49152-49200 silently. Text that parses but lies outside
    // 1024..65535 is clamped by ParsePortRange without a warning.
    const QString portRange = str("dccportrange", QString()).trimmed();
    if (!portRange.isEmpty()) {
        // Corrected for the run only: the file keeps what the user wrote.
        if (const std::optional<PortRange> range = ParsePortRange(portRange)) {
            s.dccportrange = *range;
        } else {
            warnings.append(QStringLiteral("*** Settings file %1, section [settings]: \"dccportrange\" has the value "
                                           "\"%2\", which is not a port range such as 49152-49200; using %3 instead.")
                                .arg(QDir::toNativeSeparators(m_path), portRange, PortRangeText(s.dccportrange)));
        }
    }
    s.dccaddress = str("dccaddress", QString()).trimmed();
    // QHostAddress is null for text that is not an IPv4 or IPv6 literal, so host names are
    // rejected too. Clearing the value makes the client announce the connection's own address.
    if (!s.dccaddress.isEmpty() && QHostAddress(s.dccaddress).isNull()) {
        warnings.append(QStringLiteral("*** Settings file %1, section [settings]: \"dccaddress\" has the value \"%2\", "
                                       "which is not an IP address; announcing the IRC connection's own address instead.")
                            .arg(QDir::toNativeSeparators(m_path), s.dccaddress));
        s.dccaddress.clear();
    }
    s.soundonerror = str("soundonerror", s.soundonerror);
    s.soundoncompletion = str("soundoncompletion", s.soundoncompletion);
    s.autoclear = flag("autoclear", s.autoclear);
    s.autoclear2 = flag("autoclear2", s.autoclear2);
    s.disablerecovery = flag("disablerecovery", s.disablerecovery);
    s.shutdownwhat = num("shutdownwhat", s.shutdownwhat);
    s.allowprivatemessages = flag("allowprivatemessages", s.allowprivatemessages);
    s.dedicatedpmwindow = flag("dedicatedpmwindow", s.dedicatedpmwindow);
    s.versionreply = str("versionreply", s.versionreply);
    s.quitmessage = str("quitmessage", s.quitmessage);
    s.showpingpong = flag("showpingpong", s.showpingpong);
    s.timestampsformat = str("timestampsformat", s.timestampsformat);
    s.identenabled = flag("identenabled", s.identenabled);
    s.identsystem = str("identsystem", s.identsystem);
    s.identname = str("identname", s.identname);
    s.identport = str("identport", s.identport);
    // Keys color1..color6 are kept as raw text, with no number check.
    for (size_t i = 0; i < s.color.size(); ++i)
        s.color[i] = r.String(QStringLiteral("color%1").arg(i + 1), s.color[i]);

    // The default passes through the ToKey function, so a missing key yields the initial enum
    // value. An unknown number such as 7 gives None without a warning.
    s.firewallwhat = FirewallWhatFromKey(num("firewallwhat", FirewallWhatToKey(s.firewallwhat)));
    s.firewalltype = FirewallTypeFromKey(num("firewalltype", FirewallTypeToKey(s.firewalltype)));
    s.firewallhost = str("firewallhost", s.firewallhost);
    s.firewallport = num("firewallport", s.firewallport);
    s.firewalluserid = str("firewalluserid", s.firewalluserid);

    s.onlyshowconnected = flag("onlyshowconnected", s.onlyshowconnected);
    s.rememberpos = flag("rememberpos", s.rememberpos);
    s.quillonws = num("quillonws", s.quillonws);
    s.minimizetotray = flag("minimizetotray", s.minimizetotray);
    s.minimizeonclose = flag("minimizeonclose", s.minimizeonclose);
    s.autoupdate = flag("autoupdate", s.autoupdate);
    s.autoassociate = flag("autoassociate", s.autoassociate);
    s.fastaddirclinks = flag("fastaddirclinks", s.fastaddirclinks);
    s.readytouse = flag("readytouse", s.readytouse);
    s.disableac = flag("disableac", s.disableac);
    s.disableaj = flag("disableaj", s.disableaj);
    s.internalbrowser = num("internalbrowser", s.internalbrowser);
    s.splashscreenenabled = flag("splashscreenenabled", s.splashscreenenabled);
    s.showwelcome = flag("showwelcome", s.showwelcome);
    s.firststart = flag("firststart", s.firststart);
    s.secondstart = flag("secondstart", s.secondstart);
    s.displayonstartup = flag("displayonstartup", s.displayonstartup);

    s.defaultloadonstartup = str("defaultloadonstartup", s.defaultloadonstartup).trimmed();
    // The name is resolved against IniFolder; a blank name or one that is not an existing file
    // there falls back to "tarvik.xml".
    if (s.defaultloadonstartup.isEmpty() || !QFileInfo(IniFolder() + s.defaultloadonstartup).isFile())
        s.defaultloadonstartup = kDefaultNetworkList;
    s.enableloadonstartup = flag("enableloadonstartup", s.enableloadonstartup);
    s.lastsearchtype = num("lastsearchtype", s.lastsearchtype);

    s.colbot = flag("colbot", s.colbot);
    s.colno = flag("colno", s.colno);
    s.coldesc = flag("coldesc", s.coldesc);
    s.colsize = flag("colsize", s.colsize);
    s.colchannel = flag("colchannel", s.colchannel);
    s.colnetwork = flag("colnetwork", s.colnetwork);
    s.colslots = flag("colslots", s.colslots);
    s.colqueue = flag("colqueue", s.colqueue);
    s.colspeed = flag("colspeed", s.colspeed);
    s.colrecord = flag("colrecord", s.colrecord);
    s.colscore = flag("colscore", s.colscore);
    s.colbot2 = flag("colbot2", s.colbot2);
    s.colno2 = flag("colno2", s.colno2);
    s.coldesc2 = flag("coldesc2", s.coldesc2);
    s.colsize2 = flag("colsize2", s.colsize2);
    s.colchannel2 = flag("colchannel2", s.colchannel2);
    s.colnetwork2 = flag("colnetwork2", s.colnetwork2);
    s.colslots2 = flag("colslots2", s.colslots2);
    s.colqueue2 = flag("colqueue2", s.colqueue2);
    s.colspeed2 = flag("colspeed2", s.colspeed2);
    s.colrecord2 = flag("colrecord2", s.colrecord2);
    s.colscore2 = flag("colscore2", s.colscore2);
    s.colbot3 = flag("colbot3", s.colbot3);
    s.colno3 = flag("colno3", s.colno3);
    s.colnetwork3 = flag("colnetwork3", s.colnetwork3);
    s.colchannel3 = flag("colchannel3", s.colchannel3);
    s.colstatus = flag("colstatus", s.colstatus);
    s.colpercent = flag("colpercent", s.colpercent);
    s.colsize3 = flag("colsize3", s.colsize3);
    s.coltfr = flag("coltfr", s.coltfr);
    s.colestimated = flag("colestimated", s.colestimated);
    s.coldesc3 = flag("coldesc3", s.coldesc3);
    s.colcount = flag("colcount", s.colcount);
    s.collr = flag("collr", s.collr);
    s.colqp = flag("colqp", s.colqp);
    s.colkb = flag("colkb", s.colkb);

    s.actionenabled = flag("actionenabled", s.actionenabled);
    s.actionenabled2 = flag("actionenabled2", s.actionenabled2);
    // Clamped for this run only; unlike the time-outs, the file is not rewritten.
    r.Ints(QStringLiteral("actioninterval"), s.actioninterval, 1);
    ClampActionIntervals(s.actioninterval);
    r.Flags(QStringLiteral("channelaction"), s.channelaction);
    r.Flags(QStringLiteral("networkaction"), s.networkaction);

    s.AutoSaveFileName = str("AutoSaveFileName", s.AutoSaveFileName);
    s.AutoSaveInterval = num("AutoSaveInterval", s.AutoSaveInterval);

    // Read before firewallpass, because deciphering the stored password needs it.
    s.cipherpassphrase = Passphrase();
    const QString storedPass = str("firewallpass", QString());
    if (!storedPass.isEmpty()) {
        // Settings written by hand (or by very old versions) hold it in clear.
        if (const std::optional<QString> plain = DecipherStoredPassword(storedPass, s.cipherpassphrase)) {
            s.firewallpass = *plain;
        } else {
            // A password in clear: keep it and store it enciphered from now on.
            s.firewallpass = storedPass;
            m_ini.WriteString(kSettings, QStringLiteral("firewallpass"),
                              EncryptNickServPass(storedPass, s.cipherpassphrase));
            changed = true;
            Trace(QStringLiteral(
                "[SettingsStore.ReadSettings] -> firewallpass was in clear; stored enciphered"));
        }
    }

    // A file that could not be read is left as it is: saving would only fail.
    QString saveError;
    // A failed save only adds a warning; the returned settings still hold the corrected values.
    if (changed && loaded && !Save("SettingsStore.ReadSettings", &saveError))
        warnings.append(QStringLiteral("*** %1").arg(saveError));

    // Holds references into s, which lives in result for the whole function.
    struct FolderCheck
    {
        const QString& folder;
        const char* question;
    };
    const FolderCheck folders[] = {
        {s.downloaddir, "Default download dir doesn't exist. Would you like to create this dir?"},
        {s.completeddir, "Default completed dir doesn't exist. Would you like to create this dir?"},
    };
    for (const FolderCheck& check : folders) {
        // An empty completeddir means none and is skipped, as is a folder that already exists.
        // Answering no leaves the folder missing and the setting unchanged.
        if (check.folder.isEmpty() || QFileInfo(check.folder).isDir()) continue;
        if (!prompt.askYesNo(UserPrompt::Kind::Warning, QLatin1String(check.question), true)) continue;
        // mkpath also creates missing parent folders; the isDir check confirms the result.
        if (!QDir().mkpath(check.folder) || !QFileInfo(check.folder).isDir()) {
            Trace(QStringLiteral("[SettingsStore.ReadSettings] -> can't create %1").arg(check.folder));
            prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Problems during creating dir."));
        }
    }

    // A missing sound file only produces a message; the setting keeps its value.
    if (!s.soundonerror.isEmpty() && !QFileInfo(s.soundonerror).isFile())
        prompt.tell(UserPrompt::Kind::Warning, QStringLiteral("Filename of sound on error doesn't exist."));
    if (!s.soundoncompletion.isEmpty() && !QFileInfo(s.soundoncompletion).isFile())
        prompt.tell(UserPrompt::Kind::Warning,
                    QStringLiteral("Filename of sound on completion doesn't exist."));
    return result;
}

QStringList SettingsStore::ReadNickList()
{
    // Migrates "nick" and "altnick" into "nicks": a and b give "a,b", a and "" give "a", and two
    // empty keys write nothing. Any existing "nicks" value is replaced when a name was found. The
    // old keys are then deleted, and the file is saved only if one existed. If the load fails,
    // this step is skipped.
    if (Load("Tmainform.ReadNickList")) {
        const QString nick = m_ini.ReadString(kSettings, QStringLiteral("nick"), QString());
        const QString altnick = m_ini.ReadString(kSettings, QStringLiteral("altnick"), QString());
        QString joined = nick + QLatin1Char(',') + altnick;
        if (joined != QLatin1String(",")) {
            if (joined.endsWith(QLatin1Char(','))) joined.chop(1);
            if (joined.startsWith(QLatin1Char(','))) joined.remove(0, 1);
            if (!joined.isEmpty()) m_ini.WriteString(kSettings, QStringLiteral("nicks"), joined);
        }
        bool changed = m_ini.DeleteKey(kSettings, QStringLiteral("nick"));
        changed |= m_ini.DeleteKey(kSettings, QStringLiteral("altnick"));
        if (changed) Save("Tmainform.ReadNickList");
    }
    // The default applies to a missing key. A key that splits into nothing, such as " , ", still
    // yields the one default nick.
    const QStringList nicks =
        SplitAtCommas(m_ini.ReadString(kSettings, QStringLiteral("nicks"), kDefaultNick));
    return nicks.isEmpty() ? QStringList{kDefaultNick} : nicks;
}

QStringList SettingsStore::ReadDNSServerList()
{
    // The load result is not checked. If the file lists no servers, detection runs, and its result
    // is not written to the file.
    Load("Tmainform.ReadDNSServerList");
    QStringList servers =
        SplitAtCommasAndBlanks(m_ini.ReadString(kSettings, QStringLiteral("dnsservers"), {}));
    if (servers.isEmpty()) servers = DetectDNSServerList();
    return servers;
}

QStringList SettingsStore::DetectDNSServerList() const
{
    QString detected = DetectDNSServers(m_resolvConfPath);
    if (detected.trimmed().isEmpty()) detected = kLocalDnsServer;
    return SplitAtCommasAndBlanks(detected);
}

QStringList SettingsStore::ReadIgnoreList()
{
    Load("Tmainform.ReadIgnoreList");
    // Comma-separated masks under key "masks" of the ignore section.
    return SplitAtCommas(m_ini.ReadString(kIgnoreList, QStringLiteral("masks"), QString()));
}

bool SettingsStore::AddToIgnoreList(const QString& mask)
{
    const QString item = mask.trimmed();
    // Commas separate the stored masks, so a mask containing one is refused before the file is
    // touched.
    if (item.isEmpty() || item.contains(QLatin1Char(','))) {
        Trace(QStringLiteral("[Tmainform.AddToIgnoreList] -> not a mask: %1").arg(mask));
        return false;
    }
    if (!Load("Tmainform.AddToIgnoreList")) return false;
    QStringList masks = SplitAtCommas(m_ini.ReadString(kIgnoreList, QStringLiteral("masks"), QString()));
    // Duplicates are compared case-insensitively and return false without writing. True means the
    // mask was added and saved.
    if (masks.contains(item, Qt::CaseInsensitive)) return false;
    masks.append(item);
    m_ini.WriteString(kIgnoreList, QStringLiteral("masks"), masks.join(QLatin1Char(',')));
    return Save("Tmainform.AddToIgnoreList");
}

bool SettingsStore::RemoveFromIgnoreList(const QString& mask)
{
    const QString item = mask.trimmed();
    if (!Load("Tmainform.RemoveFromIgnoreList")) return false;
    QStringList masks = SplitAtCommas(m_ini.ReadString(kIgnoreList, QStringLiteral("masks"), QString()));
    const qsizetype before = masks.size();
    // Trimmed input removes every case-insensitive match. The method returns false when nothing
    // matched or the load failed.
    masks.removeIf([&item](const QString& m) { return m.compare(item, Qt::CaseInsensitive) == 0; });
    if (masks.size() == before) return false;
    m_ini.WriteString(kIgnoreList, QStringLiteral("masks"), masks.join(QLatin1Char(',')));
    return Save("Tmainform.RemoveFromIgnoreList");
}

Positions SettingsStore::ReadPositions(QStringList* warnings)
{
    QStringList local;
    // With a null pointer, warnings go to a local list and are discarded.
    QStringList& sink = warnings ? *warnings : local;
    Positions p;
    QString error;
    // Unlike ReadSettings, a failed load returns the defaults at once.
    if (!m_ini.Load(m_path, &error)) {
        Trace(QStringLiteral("[SettingsStore.ReadPositions] -> %1").arg(error));
        sink.append(QStringLiteral("*** %1 Using the default window layout.").arg(error));
        return p;
    }
    const KeyReader r(m_ini, kPositions, sink);
    auto num = [&r](const char* key, int def) { return r.Int(QLatin1String(key), def); };
    p.mftop = num("mftop", p.mftop);
    p.mfleft = num("mfleft", p.mfleft);
    p.mfbottom = num("mfbottom", p.mfbottom);
    p.mfright = num("mfright", p.mfright);
    p.left = num("left", p.left);
    p.bottom = num("bottom", p.bottom);
    p.dockpos1 = num("dockpos1", p.dockpos1);
    p.dockpos3 = num("dockpos3", p.dockpos3);
    // Column keys are numbered from 0, e.g. queuecolumn0..queuecolumn13.
    r.Ints(QStringLiteral("queuecolumn"), p.queuecolumn, 0);
    r.Ints(QStringLiteral("queuecolumnp"), p.queuecolumnp, 0);
    r.Ints(QStringLiteral("xdcccolumn"), p.xdcccolumn, 0);
    r.Ints(QStringLiteral("xdcccolumnp"), p.xdcccolumnp, 0);
    r.Ints(QStringLiteral("plcolumn"), p.plcolumn, 0);
    r.Ints(QStringLiteral("plcolumnp"), p.plcolumnp, 0);
    p.pfleft = num("pfleft", p.pfleft);
    p.pftop = num("pftop", p.pftop);
    p.pfheight = num("pfheight", p.pfheight);
    p.pfwidth = num("pfwidth", p.pfwidth);
    p.pfws = num("pfws", p.pfws);
    r.Ints(QStringLiteral("rlcolumn"), p.rlcolumn, 0);
    r.Ints(QStringLiteral("rlcolumnp"), p.rlcolumnp, 0);
    return p;
}

bool SettingsStore::WritePositions(const Positions& p)
{
    // Everything is collected first so that the section is loaded and saved once, not once per
    // key. Other keys of [positions] keep their values.
    QList<std::pair<QString, QString>> values;
    auto add = [&values](const QString& key, int value) { values.append({key, QString::number(value)}); };
    // Works for any array size; keys are numbered from 0 so that ReadPositions reads them back.
    auto addAll = [&add](const QString& prefix, const auto& array) {
        for (size_t i = 0; i < array.size(); ++i)
            add(prefix + QString::number(i), array[i]);
    };
    addAll(QStringLiteral("queuecolumn"), p.queuecolumn);
    addAll(QStringLiteral("queuecolumnp"), p.queuecolumnp);
    addAll(QStringLiteral("xdcccolumn"), p.xdcccolumn);
    addAll(QStringLiteral("xdcccolumnp"), p.xdcccolumnp);
    add(QStringLiteral("left"), p.left);
    add(QStringLiteral("bottom"), p.bottom);
    add(QStringLiteral("mfbottom"), p.mfbottom);
    add(QStringLiteral("mfright"), p.mfright);
    add(QStringLiteral("mfleft"), p.mfleft);
    add(QStringLiteral("mftop"), p.mftop);
    add(QStringLiteral("dockpos3"), p.dockpos3);
    add(QStringLiteral("dockpos1"), p.dockpos1);
    addAll(QStringLiteral("plcolumn"), p.plcolumn);
    addAll(QStringLiteral("plcolumnp"), p.plcolumnp);
    add(QStringLiteral("pfleft"), p.pfleft);
    add(QStringLiteral("pftop"), p.pftop);
    add(QStringLiteral("pfheight"), p.pfheight);
    add(QStringLiteral("pfwidth"), p.pfwidth);
    add(QStringLiteral("pfws"), p.pfws);
    addAll(QStringLiteral("rlcolumn"), p.rlcolumn);
    addAll(QStringLiteral("rlcolumnp"), p.rlcolumnp);
    return WriteValues(kPositions, values);
}

bool SettingsStore::WriteBool(const QString& key, bool value)
{
    // WriteBool, WriteInt and WriteString each do a full load and save. Several keys written
    // through one WriteValues call load and save once.
    return WriteString(key, Bool(value));
}

bool SettingsStore::WriteInt(const QString& key, int value)
{
    return WriteString(key, QString::number(value));
}

bool SettingsStore::WriteString(const QString& key, const QString& value)
{
    return WriteValues(kSettings, {{key, value}});
}

bool SettingsStore::WriteValues(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    // Reloads first so that keys edited on disk since the last read survive. Nothing is written if
    // the load fails.
    if (!Load("SettingsStore.WriteValues")) return false;
    for (const auto& [key, value] : values)
        m_ini.WriteString(section, key, value);
    return Save("SettingsStore.WriteValues");
}

bool SettingsStore::WriteFirewallPass(const QString& plain)
{
    if (!Load("SettingsStore.WriteFirewallPass")) return false;
    // Passphrase is read after the load, so it uses the file's current passphrase. The cipher
    // matches the one ReadSettings uses for clear-text passwords.
    m_ini.WriteString(kSettings, QStringLiteral("firewallpass"), EncryptNickServPass(plain, Passphrase()));
    return Save("SettingsStore.WriteFirewallPass");
}

} // namespace quillon
