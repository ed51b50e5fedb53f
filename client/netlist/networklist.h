#pragma once

#include "netlist/networklistdocument.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace quillon {

class ConnectPump;
class NetworkRegistry;
class TxIrcChannel;
class TxIrcNetwork;
class TxIrcServer;
class UserPrompt;
struct ServerTls;

// The user's network list: the file in "ini/", the document loaded from it
// at start-up that stays in memory for the whole run, and the operations that
// keep the document, the network objects and the file in step. At start-up
// it upgrades files of the old XML structure, converts the old INI list,
// repairs duplicate entries and builds the networks, their servers and
// channels (putting each network into the connect queue). Export writes the
// current networks to another file; import merges such a file in. A file that
// cannot be loaded is never overwritten by the start-up steps: the program
// runs with an empty list and only a change by the user writes the file.
class NetworkList
{
public:
    static constexpr const char* kDefaultFileName = "tarvik.xml";
    static constexpr const char* kOldIniFileName = "tarvik.ini";
    static constexpr int kDefaultPort = 6667;

    // What the list needs of the program around it.
    struct Environment
    {
        // The "cipherpassphrase" setting as it is now.
        std::function<QString()> passphrase;
        // Adds a line to the main message log.
        std::function<void(const QString&)> showMessage;
        // Held off while an operation changes a server or channel in use.
        ConnectPump* pump = nullptr;
        // Told after every write of the file.
        std::function<void()> written;
    };

    NetworkList(NetworkRegistry& registry, UserPrompt& prompt, Environment environment);
    ~NetworkList();
    NetworkList(const NetworkList&) = delete;
    NetworkList& operator=(const NetworkList&) = delete;

    // Start-up, first half: keeps the path, then upgrades and loads the file,
    // or converts "tarvik.ini" beside it, or writes a new empty list. A file
    // that cannot be loaded gets the error box and leaves an empty document.
    // An empty path loads nothing.
    void LoadAtStartup(const QString& path);
    // Start-up, second half: "** Verifying <file>", VerifyIRCBots, ReadIRCBots;
    // nothing when the file failed to load.
    void VerifyAndRead();

    // Upgrades a file of the old XML structure in place (current files are
    // left alone). A file that cannot be parsed is left untouched.
    void CheckForInvalidSyntax(const QString& path);
    // Writes the list at the path from "tarvik.ini" in the same folder.
    void ConvertServers2XML();
    // Repairs duplicate servers, channels and networks in the document,
    // writes it to the path and reports to the message log. Returns the
    // number of repairs. Does nothing while the file failed to load.
    int VerifyIRCBots(const QString& path);
    // Builds every network of the document with its servers and channels,
    // registers it and puts it into the connect queue. A NickServ password
    // someone wrote into the file in clear is taken as it stands, and the
    // file is written again with it enciphered.
    void ReadIRCBots();

    // Writes the current networks to the file; false (and a message box)
    // when it cannot be written.
    bool ExportNetworkList(const QString& file);
    // Merges the networks, servers and channels of the file into the list
    // (existing entries keep their options) and writes the list once.
    bool ImportNetworkList(const QString& file);

    // Editing operations: each changes the document and the objects together
    // and writes the file unless the write is deferred. Names, hosts, keys
    // and NickServ fields that could break an IRC line (CR, LF, NUL, other
    // control characters; blanks and commas in hosts, channels and keys) are
    // refused here, whoever calls, before anything is written.
    // None (null) when the name is empty, refused or already listed.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, bool autoConnect, bool deferWrite,
                                             const QString& nickServPass, const QString& nickServName,
                                             bool reconnect, bool nickServEnabled);
    // Null when the host is empty, refused or listed already, the port is
    // not a whole number from 1 to 65535, or the pinned fingerprint is no
    // SHA-256 fingerprint. A port written "+6697" asks for TLS as tls does;
    // the file gets the plain port and tls="true", so that older readers
    // still find a valid port.
    std::shared_ptr<TxIrcServer> AddNewServer(TxIrcNetwork& network, const QString& host, bool deferWrite,
                                              const QString& portText, const ServerTls& tls);
    std::shared_ptr<TxIrcServer> AddNewServer(TxIrcNetwork& network, const QString& host, bool deferWrite,
                                              const QString& portText);
    // Null when the name is empty or listed already; "#" is put in front when missing.
    std::shared_ptr<TxIrcChannel> AddNewChannel(TxIrcNetwork& network, const QString& name, bool deferWrite,
                                                bool exclude, bool autoJoin, const QString& key);

    // Edit operations: the same refusals as the add operations, and a new
    // name (host) that another network (server, channel) of the list has
    // already, in any case, is refused with a line in the message log; each
    // gives null then and changes nothing.
    //
    // Renaming re-registers the network under its new name. Null also when
    // the network is not listed.
    std::shared_ptr<TxIrcNetwork> UpdateNetwork(TxIrcNetwork& network, const QString& newName,
                                                const QString& nickServPass, const QString& nickServName,
                                                bool reconnect, bool nickServEnabled, bool autoConnect,
                                                bool deferWrite = false);
    // Null when host and port are as they were (nothing is written), or the
    // port is not a whole number from 1 to 65535. A server the network is
    // connected through is disconnected (without waiting); the pump
    // reconnects it. A new port keeps the server's addresses; a new host
    // drops them and clears Invalid, ResolveCount and NoValidServer. The
    // TLS choice is replaced when given (a "+" port turns TLS on either way);
    // a fingerprint that is no SHA-256 fingerprint is refused.
    std::shared_ptr<TxIrcServer> UpdateServer(TxIrcNetwork& network, TxIrcServer& server, const QString& newHost,
                                              const QString& portText, const ServerTls* tls = nullptr);
    // Removes the server from the list and the network and writes the file.
    // A network connected through it is disconnected (without waiting) and
    // marked ForcedDisconnect; its next connect takes another server.
    bool RemoveServer(TxIrcNetwork& network, TxIrcServer& server);
    // Null when name, key, autojoin and exclude are as they were. A renamed
    // channel parts its old name; the pump joins the new one at its next
    // tick (with autojoin on).
    std::shared_ptr<TxIrcChannel> UpdateChannel(TxIrcNetwork& network, TxIrcChannel& channel,
                                                const QString& newName, bool exclude, bool autoJoin,
                                                const QString& key, bool deferWrite = false);

    // The file side of removing networks and channels (NetworkRemoval does
    // the rest): their entries (lower-case names) leave the document in one
    // walk; nothing is written. The names that had an entry.
    QSet<QString> RemoveNetworkEntries(const QSet<QString>& names);
    QSet<QString> RemoveChannelEntries(const TxIrcNetwork& network, const QSet<QString>& names);
    // Channels of many networks (keyed by network name) in one walk over the
    // networks; the names that had an entry, by network.
    QHash<QString, QSet<QString>> RemoveChannelEntries(const QHash<QString, QSet<QString>>& namesByNetwork);

    // Moves the channel's element one channel up or down among the network's
    // elements, past the neighbouring channel element (server elements in
    // between are passed too), so the order reaches the file. False when the
    // channel is not listed or already first (last).
    bool UpdateChannelOrder(TxIrcNetwork& network, TxIrcChannel& channel, bool up);
    // The registered network of that name (case-insensitive), or null.
    std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) const;

    // Writes the document to the path; the list has been changed by the user,
    // so this also ends the protection of a file that failed to load.
    bool WriteFile();
    // The "Autoconnect" and "Autojoin" check items of the tree's pop-up
    // menu: the object and its entry in the file change together. A batch
    // (the clean-up) defers the write and writes once at its end.
    bool SetAutoConnect(TxIrcNetwork& network, bool on, bool deferWrite = false);
    bool SetAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel, bool on, bool deferWrite = false);

    QString Path() const { return m_path; }
    NetworkListDocument& Document() { return m_document; }
    // True while the file failed to load and nothing has changed since.
    bool LoadFailed() const { return m_loadFailed; }

    // Reading rules of the attributes.
    static bool ReadFlag(const QString& text);             // "true" only
    static bool ReadReconnect(const QString& text);        // missing or empty: on
    static QString ReadNickServName(const QString& text);  // missing or empty: "NickServ"; " ": empty
    static QString WriteNickServName(const QString& name); // empty: " "
    static int ReadPort(const QString& text);              // no whole 32-bit number: 6667
    // A server's TLS choice: on for a port written with a leading "+" or
    // tls="true"; the pin in canonical form. False when the fingerprint text
    // is no SHA-256 fingerprint (*tls then has the choice without a pin).
    static bool ReadServerTls(const QString& portText, const QString& tlsText, const QString& fingerprintText,
                              ServerTls* tls);    // A whole number in the signed 32-bit range, leading blanks and a sign allowed.
    static bool ParseInteger(const QString& text, int* value);
    static QString FlagText(bool value);
    // Characters up to code 32 removed at both ends.
    static QString TrimName(const QString& text);

private:
    bool SaveDocument(const QString& path);
    NetListElement* NetworkElement(const QString& name) const;
    NetListElement* ChannelElement(const TxIrcNetwork& network, const QString& name) const;
    // Whether the network (server, channel) is the one listed under its name.
    bool Listed(const TxIrcNetwork& network) const;
    QString Passphrase() const;
    void Message(const QString& text);

    NetworkRegistry& m_registry;
    UserPrompt& m_prompt;
    Environment m_environment;
    QString m_path;
    NetworkListDocument m_document;
    bool m_loadFailed = false;
};

} // namespace quillon
