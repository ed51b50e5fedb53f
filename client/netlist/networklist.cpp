/*
 * Keeps an XML network list and the network registry in step. LoadAtStartup fills the document: it
 * upgrades an older XML structure, converts the old INI file, or creates an empty list.
 * VerifyAndRead then removes duplicates and creates the registry objects. The Add, Update, Remove
 * and Set methods change the document element first, then write the file unless the caller defers
 * it, and only then change the registry object. m_loadFailed marks a file that could not be read;
 * it is never written over until WriteFile runs for a user change, which clears the flag.
 */
#include "netlist/networklist.h"

#include "common/certfingerprint.h"
#include "common/codepage.h"
#include "common/networkname.h"
#include "common/trace.h"
#include "offers/listnamechecks.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/irccontext.h"
#include "irc/ircwindows.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <limits>

namespace quillon {

namespace {

// Element and attribute names of the XML list; element names are compared to these exactly, so
// case counts.
const QString kName = QStringLiteral("name");
const QString kNetwork = QStringLiteral("network");
const QString kServer = QStringLiteral("server");
const QString kChannel = QStringLiteral("channel");
const QString kPort = QStringLiteral("port");
const QString kTls = QStringLiteral("tls");
const QString kTlsFingerprint = QStringLiteral("tlsfingerprint");
const QString kKey = QStringLiteral("key");
const QString kAutoJoin = QStringLiteral("autojoin");
const QString kExclude = QStringLiteral("exclude");
const QString kAutoConnect = QStringLiteral("autoconnect");
const QString kReconnect = QStringLiteral("reconnect");
const QString kNickServEnabled = QStringLiteral("nickservenabled");
const QString kNickServPass = QStringLiteral("nickservpass");
const QString kNickServName = QStringLiteral("nickservname");

// The sections of the old INI list in file order, each with its keys (lower
// case; the first of a repeated key counts). The file was written on Windows
// in the ANSI code page, so bytes that are not UTF-8 are Windows-1251.
struct OldIniSection
{
    // Section name as written between the brackets, trimmed; later headers are matched to it
    // without regard to case.
    QString name;
    // Lower-case key to trimmed value, e.g. "Host = a.b" gives "host" -> "a.b".
    QHash<QString, QString> values;
};

// Parses INI text line by line; a file with any byte sequence that is not valid UTF-8 is decoded
// whole as Windows-1251 instead.
QList<OldIniSection> ReadOldIni(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = DecodeWindows1251(bytes);
    // A leading byte order mark would otherwise become part of the first line and hide a header
    // there.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    QList<OldIniSection> sections;
    // Splitting on '\n' and trimming each line also drops the '\r' of Windows line ends.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A header line with no closing bracket is skipped; the keys after it still go to the
            // last section.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0) continue;
            const QString name = line.mid(1, close - 1).trimmed();
            bool known = false;
            // A repeated header adds no second section.
            for (const OldIniSection& section : std::as_const(sections))
                known = known || section.name.compare(name, Qt::CaseInsensitive) == 0;
            if (!known) sections.append({name, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=', with nothing before it, or before the first header carry no key and
        // are dropped.
        if (equals <= 0 || sections.isEmpty()) continue;
        const QString key = line.left(equals).trimmed().toLower();
        // The first value of a repeated key wins; later ones are ignored.
        if (!sections.last().values.contains(key))
            sections.last().values.insert(key, line.mid(equals + 1).trimmed());
    }
    return sections;
}

// The NickServ password of a network element: deciphered, or taken as it
// stands when someone wrote it into the file in clear (*inClear set then).
QString ReadNickServPass(const NetListElement& element, const QString& passphrase, bool* inClear = nullptr)
{
    const QString stored = element.AttributeValue(kNickServPass);
    if (stored.isEmpty()) return {};
    // A stored text that does not decipher with this passphrase is taken as the password itself.
    if (const std::optional<QString> plain = DecipherStoredPassword(stored, passphrase)) return *plain;
    if (inClear) *inClear = true;
    return stored;
}

// A server's TLS choice in its element. Plain servers get no attributes, so
// their entries stay as older versions wrote them.
void WriteServerTls(NetListElement& element, const ServerTls& tls)
{
    // Writes "false" over an existing tls attribute when TLS is off, so an older "true" does not
    // stay behind; a plain server that never had the attribute gets none.
    if (tls.Enabled || element.HasAttribute(kTls)) element.SetAttribute(kTls, NetworkList::FlagText(tls.Enabled));
    // An empty fingerprint likewise clears an existing attribute but adds none.
    if (!tls.Fingerprint.isEmpty() || element.HasAttribute(kTlsFingerprint))
        element.SetAttribute(kTlsFingerprint, tls.Fingerprint);
}

// The options of a network, in its element and in the object alike.
struct NetworkOptions
{
    bool autoConnect;
    bool reconnect;
    bool nickServEnabled;
    QString nickServName;
    QString nickServPass;

    // Writes all six network attributes; the name comes as a parameter so a rename writes the new
    // name along with the options.
    void WriteTo(NetListElement& element, const QString& name, const QString& passphrase) const
    {
        element.SetAttribute(kName, name);
        element.SetAttribute(kAutoConnect, NetworkList::FlagText(autoConnect));
        element.SetAttribute(kReconnect, NetworkList::FlagText(reconnect));
        element.SetAttribute(kNickServEnabled, NetworkList::FlagText(nickServEnabled));
        // An empty NickServ name is written as a single blank, which ReadNickServName reads back
        // as "none" rather than the default.
        element.SetAttribute(kNickServName, NetworkList::WriteNickServName(nickServName));
        // The element holds the password enciphered with the passphrase, while StoreIn gives the
        // object the plain text.
        element.SetAttribute(kNickServPass, EncryptNickServPass(nickServPass, passphrase));
    }
    void StoreIn(TxIrcNetwork& network) const
    {
        network.AutoConnect = autoConnect;
        network.Reconnect = reconnect;
        network.NickServEnabled = nickServEnabled;
        network.NickServName = nickServName;
        network.NickServPass = nickServPass;
    }
};

} // namespace

// Starts with an empty document, so Root() and the lookups work before any file is loaded.
NetworkList::NetworkList(NetworkRegistry& registry, UserPrompt& prompt, Environment environment)
    : m_registry(registry), m_prompt(prompt), m_environment(std::move(environment)),
      m_document(NetworkListDocument::CreateEmpty())
{}

NetworkList::~NetworkList() = default;

// Run once at start, before VerifyAndRead. Only the document is filled here; the registry is
// filled later by ReadIRCBots.
void NetworkList::LoadAtStartup(const QString& path)
{
    // Resets the state of any earlier load, so a call with a new path starts from an empty list.
    m_path = path;
    m_loadFailed = false;
    m_document = NetworkListDocument::CreateEmpty();
    // Without a path nothing is read or written; SaveDocument refuses an empty path later on as
    // well.
    if (path.isEmpty()) return;

    const QFileInfo info(path);
    // The old INI file is looked for in the directory of the XML list.
    const QString oldIni = info.absolutePath() + QLatin1Char('/') + QLatin1String(kOldIniFileName);
    // isSymLink also holds for a link whose target is missing; such a path goes to the upgrade
    // check and then fails to load, rather than being overwritten by a converted or empty list.
    if (info.exists() || info.isSymLink()) {
        CheckForInvalidSyntax(path);
    } else if (QFileInfo::exists(oldIni)) {
        // Writes the converted list to m_path, which is then loaded below like any other file.
        ConvertServers2XML();
    } else {
        // Creates the file with an empty list; there is nothing to load.
        SaveDocument(path);
        return;
    }

    // Loaded into a separate document, so a failure leaves m_document empty instead of half
    // filled.
    NetworkListDocument loaded;
    QString error;
    if (!loaded.Load(path, &error)) {
        Trace(QStringLiteral("[NetworkList.LoadAtStartup] -> %1: %2").arg(path, error));
        Message(QStringLiteral("*** Can't read the network list %1: %2. The list stays empty and the file "
                               "is left as it is.")
                    .arg(QDir::toNativeSeparators(path), error));
        m_prompt.tell(UserPrompt::Kind::Error,
                      QStringLiteral("Can't open server file (%1).").arg(QDir::toNativeSeparators(path)));
        // The file stays as it is until the user changes the list.
        m_loadFailed = true;
        return;
    }
    m_document = std::move(loaded);
}

// The registry check keeps a second call from adding every network again.
void NetworkList::VerifyAndRead()
{
    // Nothing was read from a file that failed to load: there is nothing to verify.
    if (m_path.isEmpty() || m_loadFailed || m_registry.Count() > 0) return;
    Message(QStringLiteral("** Verifying ") + QFileInfo(m_path).fileName());
    VerifyIRCBots(m_path);
    ReadIRCBots();
}

// Rewrites a file of the older XML structure in the current one. A file that cannot be loaded is
// left alone here; LoadAtStartup reports the failure when it loads it.
void NetworkList::CheckForInvalidSyntax(const QString& path)
{
    NetworkListDocument old;
    QString error;
    if (!old.Load(path, &error)) {
        Trace(QStringLiteral("[Tmainform.CheckForInvalidSyntax] -> %1: %2").arg(path, error));
        return;
    }
    // A missing declaration counts as version 1.0 and encoding ISO-8859-1, so such files are
    // always upgraded.
    const QString version = old.DeclaredVersion().isEmpty() ? QStringLiteral("1.0") : old.DeclaredVersion();
    const QString encoding =
        old.DeclaredEncoding().isEmpty() ? QStringLiteral("ISO-8859-1") : old.DeclaredEncoding();
    // "<?xml version='" is 15 characters; with a three-character version and "' encoding='" the
    // encoding name starts at index 30. Lowering the text makes the encoding match regardless of
    // case.
    const QString declaration = QStringLiteral("<?xml version='") + version + QStringLiteral("' encoding='") +
                                encoding + QStringLiteral("' ?>");
    // Current files name windows-1251 right after a three-character version.
    if (declaration.toLower().indexOf(QLatin1String("windows-1251")) == 30) return;

    // Every child of the old root is copied as a network element. Only the listed attributes and
    // server and channel children come across; any other attribute or child is dropped.
    NetworkListDocument upgraded = NetworkListDocument::CreateEmpty();
    const NetListElement* oldRoot = old.Root();
    for (int i = 0; i < oldRoot->ChildCount(); ++i) {
        const NetListElement* oldNetwork = oldRoot->Child(i);
        NetListElement* network = upgraded.Root()->AppendChild(kNetwork);
        for (const QString& attribute :
             {kName, kAutoConnect, kReconnect, kNickServEnabled, kNickServPass, kNickServName})
            network->SetAttribute(attribute, oldNetwork->AttributeValue(attribute));
        for (int j = 0; j < oldNetwork->ChildCount(); ++j) {
            const NetListElement* oldChild = oldNetwork->Child(j);
            if (oldChild->Name() == kServer) {
                NetListElement* server = network->AppendChild(kServer);
                for (const QString& attribute : {kName, kPort})
                    server->SetAttribute(attribute, oldChild->AttributeValue(attribute));
            } else if (oldChild->Name() == kChannel) {
                NetListElement* channel = network->AppendChild(kChannel);
                for (const QString& attribute : {kName, kKey, kAutoJoin})
                    channel->SetAttribute(attribute, oldChild->AttributeValue(attribute));
            }
        }
    }
    // The new file replaces the old one in a single step: a failed write
    // leaves the old file as it was.
    if (!upgraded.Save(path, &error)) {
        Trace(QStringLiteral("[Tmainform.CheckForInvalidSyntax] -> %1: %2").arg(path, error));
        return;
    }
    Message(QStringLiteral("** Finished upgrading to new XML structure"));
}

// Builds an XML list from the old INI file, one network per section, and saves it to m_path.
void NetworkList::ConvertServers2XML()
{
    const QString iniPath =
        QFileInfo(m_path).absolutePath() + QLatin1Char('/') + QLatin1String(kOldIniFileName);
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Trace(QStringLiteral("[Tmainform.ConvertServers2XML] -> %1: %2").arg(iniPath, file.errorString()));
        return;
    }
    // Reading one byte more than the limit shows whether the file is too large without reading all
    // of it.
    const QByteArray bytes = file.read(NetworkListDocument::kMaxFileBytes + 1);
    if (bytes.size() > NetworkListDocument::kMaxFileBytes) {
        Trace(QStringLiteral("[Tmainform.ConvertServers2XML] -> %1: %2")
                  .arg(iniPath, NetworkListDocument::TooLargeText(file.size())));
        return;
    }
    const QList<OldIniSection> sections = ReadOldIni(bytes);

    NetworkListDocument document = NetworkListDocument::CreateEmpty();
    for (const OldIniSection& section : sections) {
        // Sections without a host key are skipped below.
        const QString host = LowerName(section.values.value(QStringLiteral("host")));
        if (host.isEmpty()) {
            // Without a host there is neither a server nor a network name.
            Trace(QStringLiteral("[Tmainform.ConvertServers2XML] -> no host in [%1]").arg(section.name));
            continue;
        }
        NetListElement* network = document.Root()->AppendChild(kNetwork);
        network->SetAttribute(kName, NetworkNameOfHost(host));
        // Auto connect is on only for the exact value "1"; a missing key counts as "0".
        network->SetAttribute(kAutoConnect,
                              FlagText(section.values.value(QStringLiteral("autoconnect"),
                                                            QStringLiteral("0")) == QLatin1String("1")));
        // The INI file held no such options: reconnect is on, NickServ is off, and the blank
        // written as name means no NickServ name at all, not the default.
        network->SetAttribute(kReconnect, FlagText(true));
        network->SetAttribute(kNickServEnabled, FlagText(false));
        network->SetAttribute(kNickServPass, QString());
        network->SetAttribute(kNickServName, WriteNickServName(QString()));

        NetListElement* server = network->AppendChild(kServer);
        server->SetAttribute(kName, host);
        // The port text is copied as written, lowered but not checked; ReadPort falls back to the
        // default port later for anything that is no number.
        server->SetAttribute(kPort, LowerName(section.values.value(kPort, QString::number(kDefaultPort))));

        // Each channel entry reads "name[:autojoin[:key]]". For example "#Chan:1:Secret" gives
        // name "#chan", auto join on and key "secret"; "#chan" alone has auto join off; "#chan:"
        // has it on, since only "0" turns it off.
        for (const QString& entry :
             section.values.value(QStringLiteral("channels")).split(QLatin1Char(','))) {
            if (entry.isEmpty()) continue;
            // The whole entry is lowered, the key included, and it is not trimmed.
            const QString lower = LowerName(entry);
            QString name = lower;
            QString key;
            bool autoJoin = false;
            const qsizetype colon = lower.indexOf(QLatin1Char(':'));
            if (colon >= 0) {
                name = lower.left(colon);
                const QString rest = lower.mid(colon + 1);
                const qsizetype second = rest.indexOf(QLatin1Char(':'));
                autoJoin = (second < 0 ? rest : rest.left(second)) != QLatin1String("0");
                if (second >= 0) key = rest.mid(second + 1);
            }
            NetListElement* channel = network->AppendChild(kChannel);
            channel->SetAttribute(kName, name);
            channel->SetAttribute(kKey, key);
            channel->SetAttribute(kAutoJoin, FlagText(autoJoin));
        }
    }

    QString error;
    // On failure m_path stays missing, and LoadAtStartup then reports that the list cannot be
    // read.
    if (!document.Save(m_path, &error))
        Trace(QStringLiteral("[Tmainform.ConvertServers2XML] -> %1: %2").arg(m_path, error));
}

// Cleans the document in two passes, saves it back to the path and returns the number of changes,
// which the messages count as errors. Each removed duplicate and each merge or move adds one.
int NetworkList::VerifyIRCBots(const QString& path)
{
    if (m_loadFailed) {
        // Verifying the empty stand-in would claim a file was found in order.
        Trace(QStringLiteral("[Tmainform.VerifyIRCBots] -> not verified, the file was not read: ") + path);
        return 0;
    }
    NetListElement* root = m_document.Root();
    int errors = 0;

    // Duplicate servers and channels of one network: of equal entries the
    // last one stays.
    for (int n = 0; root && n < root->ChildCount(); ++n) {
        NetListElement* network = root->Child(n);
        // The network name is trimmed in place, so the second pass and later lookups compare clean
        // names.
        if (network->HasAttribute(kName))
            network->SetAttribute(kName, TrimName(network->AttributeValue(kName)));
        QHash<QPair<QString, QString>, int> remaining;
        for (int c = 0; c < network->ChildCount(); ++c) {
            const NetListElement* child = network->Child(c);
            ++remaining[{child->Name(), TrimName(child->AttributeValue(kName))}];
        }
        int c = 0;
        while (c < network->ChildCount()) {
            NetListElement* child = network->Child(c);
            const QString name = TrimName(child->AttributeValue(kName));
            if (child->HasAttribute(kName)) child->SetAttribute(kName, name);
            int& count = remaining[{child->Name(), name}];
            if (count > 1) {
                Message(QStringLiteral("---> Removed duplicate %1 property (network #%2 - %3)")
                            .arg(child->Name())
                            .arg(n + 1)
                            .arg(LowerName(name)));
                --count;
                ++errors;
                // The index is not advanced after a removal, because the next child has moved into
                // place c.
                network->RemoveChild(c);
                continue;
            }
            ++c;
        }
    }

    // Networks of the same name: the first takes in what the others have
    // that it lacks.
    for (int n = 0; root && n < root->ChildCount(); ++n) {
        NetListElement* network = root->Child(n);
        if (network->Name() != kNetwork) continue;
        const QString name = TrimName(network->AttributeValue(kName));
        int m = 0;
        // After a removal m is not advanced, since the next element has moved into place m.
        while (m < root->ChildCount()) {
            NetListElement* other = root->Child(m);
            if (m == n || other->Name() != network->Name() ||
                TrimName(other->AttributeValue(kName)) != name) {
                ++m;
                continue;
            }
            const int number = n + 1;
            Message(QStringLiteral("---> Duplicate network found (network #%1 - %2)")
                        .arg(number)
                        .arg(LowerName(name)));
            ++errors;
            while (other->ChildCount() > 0) {
                std::unique_ptr<NetListElement> child = other->TakeChild(0);
                // A child the first network already has is taken out and destroyed, not moved.
                if (network->FindChild(child->Name(), child->AttributeValue(kName))) continue;
                Message(QStringLiteral("      -> Moved %1 (network #%2 - %3)")
                            .arg(child->Name())
                            .arg(number)
                            .arg(LowerName(child->AttributeValue(kName))));
                ++errors;
                network->AppendChild(std::move(child));
            }
            root->RemoveChild(m);
            // Keeps n pointing at the same network when an element in front of it was removed.
            if (m < n) --n;
        }
    }

    // The document is saved even when nothing was found, so trimmed names also reach the file.
    if (!SaveDocument(path)) Trace(QStringLiteral("[Tmainform.VerifyIRCBots] -> ") + path);

    if (errors == 0)
        Message(QStringLiteral("** Verify finished. No errors were found."));
    else
        Message(QStringLiteral("** Verify finished. %1 error(s) were found.").arg(errors));
    return errors;
}

// Creates a registry network, with its servers and channels, for each element of the document.
void NetworkList::ReadIRCBots()
{
    const NetListElement* root = m_document.Root();
    if (!root) return;
    const QString passphrase = Passphrase();
    bool anyInClear = false;
    for (int n = 0; n < root->ChildCount(); ++n) {
        NetListElement* element = root->Child(n);
        // A network the registry refuses stops the whole read: later networks are not added, and
        // the save of enciphered passwords at the end does not run.
        const std::shared_ptr<TxIrcNetwork> network = m_registry.AddNetwork(element->AttributeValue(kName));
        if (!network) {
            Trace(QStringLiteral("[Tmainform.ReadIRCBots] -> ") + element->AttributeValue(kName));
            return;
        }
        // ReadFlag takes only "true"; a missing reconnect attribute means on; an empty NickServ
        // name means "NickServ".
        network->AutoConnect = ReadFlag(element->AttributeValue(kAutoConnect));
        network->Reconnect = ReadReconnect(element->AttributeValue(kReconnect));
        network->NickServEnabled = ReadFlag(element->AttributeValue(kNickServEnabled));
        network->NickServName = ReadNickServName(element->AttributeValue(kNickServName));
        bool inClear = false;
        network->NickServPass = ReadNickServPass(*element, passphrase, &inClear);
        if (inClear) {
            // Only the element is changed here; it reaches the file through the save at the end.
            element->SetAttribute(kNickServPass, EncryptNickServPass(network->NickServPass, passphrase));
            anyInClear = true;
            Trace(QStringLiteral("[Tmainform.ReadIRCBots] -> the NickServ password of %1 was in clear; "
                                 "stored enciphered")
                      .arg(network->Name));
        }
        for (int c = 0; c < element->ChildCount(); ++c) {
            const NetListElement* child = element->Child(c);
            if (child->Name() == kServer) {
                const std::shared_ptr<TxIrcServer> server =
                    network->AddServer(LowerName(child->AttributeValue(kName)), ReadPort(child->AttributeValue(kPort)));
                // A server the network does not add is skipped without a message.
                if (!server) continue;
                // A bad pin is reported and left in the file as it is; the
                // server is used without one, so no certificate is trusted
                // that the user never saw.
                if (!ReadServerTls(child->AttributeValue(kPort), child->AttributeValue(kTls),
                                   child->AttributeValue(kTlsFingerprint), &server->Tls))
                    Message(QStringLiteral("*** Server %1 of network %2: \"%3\" is no SHA-256 fingerprint; "
                                           "no certificate is pinned for it.")
                                .arg(server->Host, network->Name,
                                     Displayable(child->AttributeValue(kTlsFingerprint))));
            } else if (child->Name() == kChannel) {
                // Channel names are lowered, keys are kept as written; the exclude attribute sets
                // the channel's ExcludeFromCleanup flag.
                network->AddChannel(LowerName(child->AttributeValue(kName)), child->AttributeValue(kKey),
                                    ReadFlag(child->AttributeValue(kAutoJoin)),
                                    ReadFlag(child->AttributeValue(kExclude)));
            }
        }
    }
    // No password stays in clear in the file longer than this start.
    if (anyInClear && !m_loadFailed) SaveDocument(m_path);
}

// Writes every registry network to another file, with enciphered passwords, and reports the result
// to the user.
bool NetworkList::ExportNetworkList(const QString& file)
{
    // Networks and channels in the list's own order; objects the document
    // does not name (none while the two are in step) follow.
    QList<std::shared_ptr<TxIrcNetwork>> networks;
    QSet<const TxIrcNetwork*> seen;
    const NetworkRegistry::Table& registry = m_registry.Networks();
    const NetListElement* root = m_document.Root();
    // Only network elements are looked up, and a network named twice is exported once.
    for (int n = 0; root && n < root->ChildCount(); ++n) {
        if (root->Child(n)->Name() != kNetwork) continue;
        const std::shared_ptr<TxIrcNetwork> network =
            m_registry.Find(root->Child(n)->AttributeValue(kName));
        if (network && !seen.contains(network.get())) {
            seen.insert(network.get());
            networks.append(network);
        }
    }
    // Registry networks without an element come last, in registry order.
    for (const auto& item : registry) {
        if (!seen.contains(item.Object.get())) {
            seen.insert(item.Object.get());
            networks.append(item.Object);
        }
    }

    const QString passphrase = Passphrase();
    NetworkListDocument document = NetworkListDocument::CreateEmpty();
    for (const std::shared_ptr<TxIrcNetwork>& network : std::as_const(networks)) {
        NetListElement* element = document.Root()->AppendChild(kNetwork);
        element->SetAttribute(kName, network->Name);
        element->SetAttribute(kAutoConnect, FlagText(network->AutoConnect));
        element->SetAttribute(kReconnect, FlagText(network->Reconnect));
        element->SetAttribute(kNickServEnabled, FlagText(network->NickServEnabled));
        element->SetAttribute(kNickServPass, EncryptNickServPass(network->NickServPass, passphrase));
        element->SetAttribute(kNickServName, WriteNickServName(network->NickServName));
        // Servers follow the object's own order; the document's order is not used for them.
        for (const auto& item : network->Servers) {
            NetListElement* server = element->AppendChild(kServer);
            server->SetAttribute(kName, item.Object->Host);
            // The port is written as a plain number; a TLS server carries the tls attribute
            // instead of a '+'.
            server->SetAttribute(kPort, QString::number(item.Object->Port));
            WriteServerTls(*server, item.Object->Tls);
        }

        QList<std::shared_ptr<TxIrcChannel>> channels;
        QSet<const TxIrcChannel*> listed;
        if (const NetListElement* listedNetwork = NetworkElement(network->Name)) {
            for (int c = 0; c < listedNetwork->ChildCount(); ++c) {
                const NetListElement* child = listedNetwork->Child(c);
                if (child->Name() != kChannel) continue;
                const std::shared_ptr<TxIrcChannel> channel =
                    network->FindChannel(child->AttributeValue(kName));
                if (channel && !listed.contains(channel.get())) {
                    listed.insert(channel.get());
                    channels.append(channel);
                }
            }
        }
        // Channels the document does not list follow in the object's order.
        for (const auto& item : network->Channels.Items()) {
            if (!listed.contains(item.Object.get())) channels.append(item.Object);
        }
        for (const std::shared_ptr<TxIrcChannel>& channel : std::as_const(channels)) {
            NetListElement* child = element->AppendChild(kChannel);
            child->SetAttribute(kName, channel->Name);
            child->SetAttribute(kKey, channel->Key);
            child->SetAttribute(kAutoJoin, FlagText(channel->AutoJoin));
            child->SetAttribute(kExclude, FlagText(channel->ExcludeFromCleanup));
        }
    }

    QString error;
    if (!document.Save(file, &error)) {
        Trace(QStringLiteral("[Tmainform.ExportNetworkList] -> %1: %2").arg(file, error));
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Can't save the network list to %1 (%2).")
                                                   .arg(QDir::toNativeSeparators(file), error));
        return false;
    }
    Message(QStringLiteral("*** Network list successfully saved to ") + file);
    return true;
}

// Merges another list into this one. Networks already in the registry keep their options and only
// gain the servers and channels they lack. Without a list path of its own nothing is read.
bool NetworkList::ImportNetworkList(const QString& file)
{
    if (m_path.isEmpty()) return false;
    NetworkListDocument imported;
    QString error;
    if (!imported.Load(file, &error)) {
        Trace(QStringLiteral("[Tmainform.ImportNetworkList] -> %1: %2").arg(file, error));
        m_prompt.tell(UserPrompt::Kind::Error,
                      QStringLiteral("Can't open server file (%1).").arg(QDir::toNativeSeparators(file)));
        return false;
    }

    const QString passphrase = Passphrase();
    const NetListElement* root = imported.Root();
    for (int n = 0; n < root->ChildCount(); ++n) {
        const NetListElement* element = root->Child(n);
        const QString name = element->AttributeValue(kName);
        std::shared_ptr<TxIrcNetwork> network = m_registry.Find(name);
        if (!network) {
            // New networks are added without a write of their own; the single WriteFile at the end
            // saves the whole import.
            network = AddNetwork(name, ReadFlag(element->AttributeValue(kAutoConnect)), true,
                                 ReadNickServPass(*element, passphrase),
                                 ReadNickServName(element->AttributeValue(kNickServName)),
                                 ReadReconnect(element->AttributeValue(kReconnect)),
                                 ReadFlag(element->AttributeValue(kNickServEnabled)));
        }
        // A network that was refused, or that has an element but no registry object, gets none of
        // its children.
        if (!network) continue;
        for (int c = 0; c < element->ChildCount(); ++c) {
            const NetListElement* child = element->Child(c);
            const QString childName = child->AttributeValue(kName);
            if (child->Name() == kServer) {
                if (!network->FindServer(LowerName(childName))) {
                    // A bad pin refuses the server, with a line in the message log.
                    const ServerTls tls{ReadFlag(child->AttributeValue(kTls)),
                                        child->AttributeValue(kTlsFingerprint)};
                    // The port text goes in as written, so a '+' in front turns TLS on as well.
                    AddNewServer(*network, childName, true, child->AttributeValue(kPort), tls);
                }
            } else if (child->Name() == kChannel) {
                // The lookup uses the name as written; AddNewChannel then lowers it, adds '#' and
                // refuses a name the document already lists.
                if (!network->FindChannel(childName))
                    AddNewChannel(*network, childName, true, ReadFlag(child->AttributeValue(kExclude)),
                                  ReadFlag(child->AttributeValue(kAutoJoin)), child->AttributeValue(kKey));
            }
        }
    }

    // Writes even when nothing was added, and clears m_loadFailed like any other user change.
    WriteFile();
    Message(QStringLiteral("*** Network list successfully loaded from ") + file);
    return true;
}

// Adds a network element and then the registry object. Null means refused: control characters, a
// blank name, no document, or an element of that name already there.
std::shared_ptr<TxIrcNetwork> NetworkList::AddNetwork(const QString& name, bool autoConnect, bool deferWrite,
                                                      const QString& nickServPass,
                                                      const QString& nickServName, bool reconnect,
                                                      bool nickServEnabled)
{
    const QString lower = LowerName(name);
    NetListElement* root = m_document.Root();
    if (!IsSafeText(lower) || !IsSafeText(nickServName) || !IsSafeText(nickServPass)) {
        Trace(QStringLiteral("[Tmainform.AddNetwork] -> refused: control characters in ") + lower.toHtmlEscaped());
        return nullptr;
    }
    // Only the document is checked for the name, not the registry.
    if (lower.trimmed().isEmpty() || !root || NetworkElement(lower)) return nullptr;

    const NetworkOptions options{autoConnect, reconnect, nickServEnabled, nickServName, nickServPass};
    // The element is appended and written before the registry object exists, so a failed write
    // still leaves the network usable in this session.
    options.WriteTo(*root->AppendChild(kNetwork), lower, Passphrase());
    if (!deferWrite) WriteFile();

    const std::shared_ptr<TxIrcNetwork> network = m_registry.AddNetwork(lower);
    options.StoreIn(*network);
    return network;
}

// A plain server, unless the port text starts with '+', which ReadServerTls reads as TLS.
std::shared_ptr<TxIrcServer> NetworkList::AddNewServer(TxIrcNetwork& network, const QString& host,
                                                       bool deferWrite, const QString& portText)
{
    return AddNewServer(network, host, deferWrite, portText, ServerTls{});
}

// Adds a server element and then the server object. Null means refused: a bad host or port, a bad
// pin, no network element, or a server of that host already in the document.
std::shared_ptr<TxIrcServer> NetworkList::AddNewServer(TxIrcNetwork& network, const QString& host,
                                                       bool deferWrite, const QString& portText,
                                                       const ServerTls& tls)
{
    const QString lower = LowerName(host);
    int port = 0;
    // ParseInteger allows leading blanks and a sign, so "+6697" passes as 6697 and "-1" fails the
    // range check.
    if (lower.isEmpty() || !IsSafeWord(lower) || !ParseInteger(portText, &port) || port < 1 || port > 65535) {
        Trace(QStringLiteral("[Tmainform.AddNewServer] -> %1 %2").arg(host, portText));
        return nullptr;
    }
    ServerTls chosen;
    // TLS is on when asked for or when the port text starts with '+'; a fingerprint that does not
    // normalise refuses the server.
    if (!ReadServerTls(portText, FlagText(tls.Enabled), tls.Fingerprint, &chosen)) {
        Message(QStringLiteral("*** Server %1 not added: \"%2\" is no SHA-256 fingerprint.")
                    .arg(lower, Displayable(tls.Fingerprint)));
        return nullptr;
    }
    NetListElement* networkElement = NetworkElement(network.Name);
    if (!networkElement || networkElement->FindChild(kServer, lower)) return nullptr;

    NetListElement* element = networkElement->AppendChild(kServer);
    element->SetAttribute(kName, lower);
    // Older readers take "+6697" as port 6697 in clear; they get the plain
    // number, and the tls attribute tells ours.
    element->SetAttribute(kPort, chosen.Enabled ? QString::number(port) : portText);
    WriteServerTls(*element, chosen);
    if (!deferWrite) WriteFile();
    const std::shared_ptr<TxIrcServer> server = network.AddServer(lower, port);
    if (server) server->Tls = chosen;
    return server;
}

// Adds a channel element and then the channel object; the name is lowered and given a leading '#',
// so "Chan" becomes "#chan". The key is kept as given.
std::shared_ptr<TxIrcChannel> NetworkList::AddNewChannel(TxIrcNetwork& network, const QString& name,
                                                         bool deferWrite, bool exclude, bool autoJoin,
                                                         const QString& key)
{
    QString lower = LowerName(name);
    if (lower.isEmpty()) return nullptr;
    if (!IsSafeWord(lower) || !IsSafeWord(key)) {
        Trace(QStringLiteral("[Tmainform.AddNewChannel] -> refused: ") + lower.toHtmlEscaped());
        return nullptr;
    }
    if (!lower.startsWith(QLatin1Char('#'))) lower.prepend(QLatin1Char('#'));
    NetListElement* networkElement = NetworkElement(network.Name);
    // The duplicate check runs after the '#' is added, so "chan" and "#chan" count as the same
    // channel.
    if (!networkElement || networkElement->FindChild(kChannel, lower)) return nullptr;

    NetListElement* element = networkElement->AppendChild(kChannel);
    element->SetAttribute(kName, lower);
    element->SetAttribute(kKey, key);
    element->SetAttribute(kAutoJoin, FlagText(autoJoin));
    element->SetAttribute(kExclude, FlagText(exclude));
    if (!deferWrite) WriteFile();
    return network.AddChannel(lower, key, autoJoin, exclude);
}

// Renames a network and sets its options, element first and object after. It returns the
// registry's pointer to it, or null when refused or on an exception. Unchanged values are written
// anyway.
std::shared_ptr<TxIrcNetwork> NetworkList::UpdateNetwork(TxIrcNetwork& network, const QString& newName,
                                                         const QString& nickServPass, const QString& nickServName,
                                                         bool reconnect, bool nickServEnabled, bool autoConnect,
                                                         bool deferWrite)
{
    try {
        const QString lower = LowerName(newName);
        if (!IsSafeText(lower) || !IsSafeText(nickServName) || !IsSafeText(nickServPass)) {
            Message(QStringLiteral("*** Network %1 not changed: its name or NickServ fields hold control characters.")
                        .arg(network.Name));
            return nullptr;
        }
        NetListElement* element = NetworkElement(network.Name);
        // Listed makes sure the object is the one the registry holds under that name, not an
        // unlisted copy.
        if (lower.trimmed().isEmpty() || !element || !Listed(network)) return nullptr;
        const bool renamed = lower != network.Name;
        // A new name is refused when the registry or the document has it already.
        if (renamed && (m_registry.Find(lower) || NetworkElement(lower))) {
            Message(QStringLiteral("*** Network %1 not renamed: a network named %2 exists already.")
                        .arg(network.Name, lower));
            return nullptr;
        }

        const NetworkOptions options{autoConnect, reconnect, nickServEnabled, nickServName, nickServPass};
        options.WriteTo(*element, lower, Passphrase());
        if (!deferWrite) WriteFile();

        // Taken under the old name before RenameNetwork, so the caller gets the object whatever
        // the rename does to the registry's keys.
        const std::shared_ptr<TxIrcNetwork> held = m_registry.Find(network.Name);
        if (renamed) m_registry.RenameNetwork(network, lower);
        options.StoreIn(network);
        return held;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.UpdateNetwork]"));
        return nullptr;
    }
}

// Changes the host, port or TLS choice of a server, element first, and always writes the file. It
// returns the network's pointer to the server; null means refused, unchanged, or an exception.
std::shared_ptr<TxIrcServer> NetworkList::UpdateServer(TxIrcNetwork& network, TxIrcServer& server,
                                                       const QString& newHost, const QString& portText,
                                                       const ServerTls* tls)
{
    try {
        // Blanks and control characters are trimmed before lowering, so " IRC.Host " becomes
        // "irc.host".
        const QString lower = LowerName(TrimName(newHost));
        if (lower.isEmpty() || !IsSafeWord(lower)) {
            Message(QStringLiteral("*** Server %1 not changed: \"%2\" is no server name.")
                        .arg(server.Host, Displayable(newHost)));
            return nullptr;
        }
        int port = 0;
        if (!ParseInteger(portText, &port) || port < 1 || port > 65535) {
            Message(QStringLiteral("*** Server %1 not changed: the port must be a number from 1 to 65535, not \"%2\".")
                        .arg(server.Host, Displayable(portText)));
            return nullptr;
        }
        // Without tls the server's current choice is kept; a '+' before the port can still turn
        // TLS on, but not off.
        const ServerTls asked = tls ? *tls : server.Tls;
        ServerTls chosen;
        if (!ReadServerTls(portText, FlagText(asked.Enabled), asked.Fingerprint, &chosen)) {
            Message(QStringLiteral("*** Server %1 not changed: \"%2\" is no SHA-256 fingerprint.")
                        .arg(server.Host, Displayable(asked.Fingerprint)));
            return nullptr;
        }
        // Nothing to change: null, as for a refusal, and the file is not written.
        if (lower == server.Host && port == server.Port && chosen == server.Tls) return nullptr;
        NetListElement* networkElement = NetworkElement(network.Name);
        NetListElement* element = networkElement ? networkElement->FindChild(kServer, server.Host) : nullptr;
        const std::shared_ptr<TxIrcServer> held = network.FindServer(server.Host);
        // The element must exist and the network's server for that host must be this very object.
        if (!element || held.get() != &server) return nullptr;
        const bool hostChanged = lower != server.Host;
        if (hostChanged && (network.FindServer(lower) || networkElement->FindChild(kServer, lower))) {
            Message(QStringLiteral("*** Server %1 not changed: network %2 lists %3 already.")
                        .arg(server.Host, network.Name, lower));
            return nullptr;
        }

        element->SetAttribute(kName, lower);
        // Always a plain number; the tls attribute carries TLS.
        element->SetAttribute(kPort, QString::number(port));
        WriteServerTls(*element, chosen);
        WriteFile();

        // The hold lasts to the end of the function, so every object change below is made while it
        // is in place.
        const ConnectPump::Hold hold(m_environment.pump, "[Tmainform.UpdateServer]");
        // The connection runs over the old address: it ends, and the pump
        // connects again to the new one.
        if (network.Host.get() == server.Host && network.Port == server.Port) network.Disconnect2();
        if (hostChanged) {
            network.RenameServer(server, lower);
            // A new host starts with no resolved addresses and no failures, and the network may
            // count it as a valid server again.
            server.ClearIPs();
            server.Invalid = false;
            server.ResolveCount = 0;
            server.CurrentIPText.set(QString());
            network.NoValidServer = false;
        }
        server.Port = port;
        server.Tls = chosen;
        return held;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.UpdateServer]"));
        return nullptr;
    }
}

// Removes a server element, writes the file, then ends the connection if it runs over that server
// and removes the object. False when the server is not listed or on an exception.
bool NetworkList::RemoveServer(TxIrcNetwork& network, TxIrcServer& server)
{
    try {
        NetListElement* networkElement = NetworkElement(network.Name);
        NetListElement* element = networkElement ? networkElement->FindChild(kServer, server.Host) : nullptr;
        const std::shared_ptr<TxIrcServer> held = network.FindServer(server.Host);
        // Refuses when the element is missing or the network's server for that host is another
        // object.
        if (!element || held.get() != &server) return false;
        networkElement->RemoveChild(networkElement->IndexOf(element));
        WriteFile();

        const ConnectPump::Hold hold(m_environment.pump, "[Tmainform.RemoveServer]");
        if (network.Host.get() == server.Host && network.Port == server.Port) {
            // Only a live connection is ended and marked: a network that is
            // disconnected already keeps connecting on its own.
            if (network.Status() != NetworkStatus::Disconnected || network.HasRunningThread()) {
                network.ForcedDisconnect = true;
                network.Disconnect2();
            }
            // Set even for a disconnected network, so its next connect takes another server.
            network.NeedNextServer = true;
        }
        network.RemoveServer(server.Host);
        return true;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.RemoveServer]"));
        return false;
    }
}

// Renames a channel or changes its key and flags, element first. It returns the network's pointer
// to the channel; null means refused, unchanged, or an exception.
std::shared_ptr<TxIrcChannel> NetworkList::UpdateChannel(TxIrcNetwork& network, TxIrcChannel& channel,
                                                         const QString& newName, bool exclude, bool autoJoin,
                                                         const QString& key, bool deferWrite)
{
    try {
        QString lower = LowerName(TrimName(newName));
        if (lower.isEmpty()) return nullptr;
        // A bare "#" is refused, because the '#' prefix below would not make it a channel name.
        if (!IsSafeWord(lower) || !IsSafeWord(key) || lower == QLatin1String("#")) {
            Message(QStringLiteral("*** Channel %1 not changed: the new name is no channel name, or the name or key "
                                   "holds blanks, commas or control characters.")
                        .arg(channel.Name));
            return nullptr;
        }
        if (!lower.startsWith(QLatin1Char('#'))) lower.prepend(QLatin1Char('#'));
        // Compares after the '#' prefix, so "chan" for "#chan" with the same settings changes
        // nothing.
        if (lower == channel.Name && key == channel.Key && autoJoin == channel.AutoJoin &&
            exclude == channel.ExcludeFromCleanup)
            return nullptr;
        NetListElement* element = ChannelElement(network, channel.Name);
        const std::shared_ptr<TxIrcChannel> held = network.FindChannel(channel.Name);
        if (!element || held.get() != &channel) return nullptr;
        const bool renamed = lower != channel.Name;
        if (renamed && (network.FindChannel(lower) || ChannelElement(network, lower))) {
            Message(QStringLiteral("*** Channel %1 not renamed: network %2 lists %3 already.")
                        .arg(channel.Name, network.Name, lower));
            return nullptr;
        }

        // Unlike UpdateServer, the hold is taken before the element is changed.
        const ConnectPump::Hold hold(m_environment.pump, "[Tmainform.UpdateChannel]");
        element->SetAttribute(kName, lower);
        element->SetAttribute(kKey, key);
        element->SetAttribute(kAutoJoin, FlagText(autoJoin));
        element->SetAttribute(kExclude, FlagText(exclude));
        if (!deferWrite) WriteFile();

        if (renamed) {
            // The old name is parted at once; the server's answer names a
            // channel the list no longer has, so the channel is Left now.
            if (channel.Status() != ChannelStatus::Left) {
                // The PART is only sent while logged in; in any other state the channel is just
                // marked Left.
                if (network.Status() == NetworkStatus::Loggedin) network.Part(channel.Name);
                channel.SetStatus(ChannelStatus::Left);
            }
            // The new name has never been left: the pump may join it at its next tick.
            channel.LeftAt.set(QDateTime());
            network.RenameChannel(channel, lower);
        }
        channel.Key = key;
        channel.ExcludeFromCleanup = exclude;
        channel.AutoJoin = autoJoin;
        IrcWindows* windows = network.Context().windows;
        // Only a rename changes the caption, which reads "network - #channel: topic".
        if (renamed && windows && windows->ChatWindowOpen(channel))
            windows->SetChatCaption(held, network.Name + QStringLiteral(" - ") + channel.Name +
                                              QStringLiteral(": ") + channel.Topic.get());
        return held;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.UpdateChannel]"));
        return nullptr;
    }
}

namespace {

// Takes the children of that element name whose name is one of the names.
QSet<QString> RemoveNamedChildren(NetListElement* parent, const QString& elementName, const QSet<QString>& names)
{
    // Removes every matching child, duplicates included, and returns the names that were actually
    // found. Names are compared exactly. A null parent or an empty set changes nothing.
    QSet<QString> removed;
    if (!parent || names.isEmpty()) return removed;
    parent->RemoveChildrenWhere([&](const NetListElement& element) {
        if (element.Name() != elementName) return false;
        const QString& name = element.AttributeValue(kName);
        if (!names.contains(name)) return false;
        removed.insert(name);
        return true;
    });
    return removed;
}

} // namespace

// Changes only the document: neither the file is written nor the registry touched.
QSet<QString> NetworkList::RemoveNetworkEntries(const QSet<QString>& names)
{
    return RemoveNamedChildren(m_document.Root(), kNetwork, names);
}

QSet<QString> NetworkList::RemoveChannelEntries(const TxIrcNetwork& network, const QSet<QString>& names)
{
    // An empty set when the network has no element or none of the names were found.
    return RemoveChannelEntries(QHash<QString, QSet<QString>>{{network.Name, names}}).value(network.Name);
}

// Removes channel elements of several networks in one pass over the document. Each network element
// found gets an entry, an empty set when none of its names matched. The file is not written.
QHash<QString, QSet<QString>> NetworkList::RemoveChannelEntries(const QHash<QString, QSet<QString>>& namesByNetwork)
{
    QHash<QString, QSet<QString>> removed;
    NetListElement* root = m_document.Root();
    if (!root || namesByNetwork.isEmpty()) return removed;
    for (int i = 0; i < root->ChildCount(); ++i) {
        NetListElement* element = root->Child(i);
        if (element->Name() != kNetwork) continue;
        const QString name = element->AttributeValue(kName);
        const auto names = namesByNetwork.constFind(name);
        // The first entry of a name is the network's, as NetworkElement finds it.
        if (names == namesByNetwork.constEnd() || removed.contains(name)) continue;
        removed.insert(name, RemoveNamedChildren(element, kChannel, *names));
    }
    return removed;
}

// Null when the network or the channel has no element; the name must match exactly.
NetListElement* NetworkList::ChannelElement(const TxIrcNetwork& network, const QString& name) const
{
    const NetListElement* networkElement = NetworkElement(network.Name);
    return networkElement ? networkElement->FindChild(kChannel, name) : nullptr;
}

// False for an object the registry does not hold under its own name, e.g. one that was renamed or
// removed.
bool NetworkList::Listed(const TxIrcNetwork& network) const
{
    return m_registry.Find(network.Name).get() == &network;
}

// Clearing the flag first lets a user change overwrite the file that failed to load. The written
// callback runs only after a successful save.
bool NetworkList::WriteFile()
{
    m_loadFailed = false;
    const bool saved = SaveDocument(m_path);
    if (saved && m_environment.written) m_environment.written();
    return saved;
}

bool NetworkList::SaveDocument(const QString& path)
{
    if (path.isEmpty()) return false;
    QString error;
    if (!m_document.Save(path, &error)) {
        Trace(QStringLiteral("[NetworkList.SaveDocument] -> %1: %2").arg(path, error));
        return false;
    }
    return true;
}

// The object is changed even when the element is missing and false is returned. With deferWrite
// the result is true without a write.
bool NetworkList::SetAutoConnect(TxIrcNetwork& network, bool on, bool deferWrite)
{
    network.AutoConnect = on;
    NetListElement* element = NetworkElement(network.Name);
    if (!element) return false;
    element->SetAttribute(kAutoConnect, FlagText(on));
    return deferWrite || WriteFile();
}

// The same as SetAutoConnect, for the channel's auto join flag.
bool NetworkList::SetAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel, bool on, bool deferWrite)
{
    channel.AutoJoin = on;
    NetListElement* networkElement = NetworkElement(network.Name);
    NetListElement* element = networkElement ? networkElement->FindChild(kChannel, channel.Name) : nullptr;
    if (!element) return false;
    element->SetAttribute(kAutoJoin, FlagText(on));
    return deferWrite || WriteFile();
}

// Moves a channel element one channel up or down in the document; the object's channel order is
// not changed here. False when it has no element or no channel in that direction.
bool NetworkList::UpdateChannelOrder(TxIrcNetwork& network, TxIrcChannel& channel, bool up)
{
    NetListElement* networkElement = NetworkElement(network.Name);
    NetListElement* element = networkElement ? networkElement->FindChild(kChannel, channel.Name) : nullptr;
    if (!element) return false;
    const int from = networkElement->IndexOf(element);
    // The neighbouring channel element: servers in between do not count as a place.
    int neighbour = -1;
    // With children [S1, #a, S2, #b], moving #b up finds #a at 1: #b is taken from 3 and inserted
    // at 1, giving [S1, #b, #a, S2]. Moving #a down finds #b at 3: taken from 1, inserted at 3,
    // giving [S1, S2, #b, #a].
    for (int i = up ? from - 1 : from + 1; i >= 0 && i < networkElement->ChildCount(); i += up ? -1 : 1) {
        if (networkElement->Child(i)->Name() == kChannel) {
            neighbour = i;
            break;
        }
    }
    if (neighbour < 0) return false;
    // Up: in front of the neighbour. Down: once taken out, the neighbour sits
    // one place higher, so its old index is the place right after it.
    networkElement->InsertChild(neighbour, networkElement->TakeChild(from));
    WriteFile();
    return true;
}

std::shared_ptr<TxIrcNetwork> NetworkList::FindNetwork(const QString& name) const
{
    return m_registry.Find(name);
}

// The first network element of that name, or null.
NetListElement* NetworkList::NetworkElement(const QString& name) const
{
    const NetListElement* root = m_document.Root();
    return root ? root->FindChild(kNetwork, name) : nullptr;
}

QString NetworkList::Passphrase() const
{
    // Without a passphrase callback the default passphrase is used, for reading and writing alike.
    return m_environment.passphrase ? m_environment.passphrase() : DefaultCipherPassphrase();
}

void NetworkList::Message(const QString& text)
{
    // Messages are dropped when no callback is set.
    if (m_environment.showMessage)
        m_environment.showMessage(text);
}

bool NetworkList::ReadFlag(const QString& text)
{
    // Only the exact text "true" is on; "True", "1" or a missing attribute are off.
    return text == QLatin1String("true");
}

bool NetworkList::ReadReconnect(const QString& text)
{
    // A missing reconnect attribute means on, as lists from before the attribute expect.
    return text.isEmpty() || text == QLatin1String("true");
}

QString NetworkList::ReadNickServName(const QString& text)
{
    // Empty means the default "NickServ"; a single blank, which WriteNickServName writes for an
    // empty name, means none.
    if (text.isEmpty()) return QStringLiteral("NickServ");
    if (text == QLatin1String(" ")) return {};
    return text;
}

QString NetworkList::WriteNickServName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral(" ") : name;
}

// Anything that is no integer gives kDefaultPort; the range is not checked here, so "0" gives 0.
int NetworkList::ReadPort(const QString& text)
{
    int port = kDefaultPort;
    return ParseInteger(text, &port) ? port : kDefaultPort;
}

// Fills tls even when it returns false: Enabled is still set and Fingerprint is left empty. The
// result tells only whether the fingerprint text was accepted.
bool NetworkList::ReadServerTls(const QString& portText, const QString& tlsText, const QString& fingerprintText,
                                ServerTls* tls)
{
    // The port text is trimmed, so " +6697" also turns TLS on.
    tls->Enabled = ReadFlag(tlsText) || portText.trimmed().startsWith(QLatin1Char('+'));
    const std::optional<QString> fingerprint = NormalizeCertFingerprint(fingerprintText);
    tls->Fingerprint = fingerprint.value_or(QString());
    return fingerprint.has_value();
}

// Accepts leading blanks or tabs, one sign and digits only; trailing blanks, an empty text or a
// lone sign fail. *value changes only on success.
bool NetworkList::ParseInteger(const QString& text, int* value)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) return false;
    qint64 number = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0');
        // The loop allows one past INT_MAX so that "-2147483648" can be read; "2147483648" gets
        // through the loop and is refused by the range check after it.
        if (number > qint64(std::numeric_limits<int>::max()) + 1) return false;
    }
    if (negative) number = -number;
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return false;
    *value = int(number);
    return true;
}

QString NetworkList::FlagText(bool value)
{
    // The texts ReadFlag reads back.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Strips every character up to code 32 from both ends: blanks and all control characters, which
// QString::trimmed would partly keep.
QString NetworkList::TrimName(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    // Returns the text itself when there is nothing to strip.
    return (first == 0 && last == text.size()) ? text : text.mid(first, last - first);
}

} // namespace quillon
