#pragma once

#include "support/peers/peerprocess.h"
#include "support/peers/rawircclient.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

namespace quillon::test {

// A real XDCC bot (iroffer) logged into a test IRC server. It runs in the
// foreground as the unprivileged account scripts/install-deps creates (it will
// not run as root), with its files in a private folder owned by that account.
// Packs are added at run time the way its owner would: a private message
// "ADMIN <password> ADD <file>" from the admin nick, sent by a RawIrcClient the
// bot keeps; the password is made up per bot and stored as a DES crypt hash.
//
// Mind: the bot joins its channel about 20 s after it logged in (waitJoined),
// it upper-cases channel names ("#xdcc" becomes "#XDCC"), and it paces its own
// output (a reply can take seconds after an announcement burst).
class IrofferBot
{
public:
    struct Options
    {
        QString serverHost = QStringLiteral("127.0.0.1");
        quint16 serverPort = 0;
        QString nick = QStringLiteral("QuillonBot");
        QString channel = QStringLiteral("#xdcc");
        int plistMinutes = 1;                         // announcement interval
        QString plistFormat = QStringLiteral("full"); // full, minimal or summary
        int slotsMax = 2;
        int queueSize = 10;
        int maxTransfersPerPerson = 1;
        int maxQueuedPerPerson = 2;
        QString adminNick = QStringLiteral("botadmin");
        // Off: "nomd5sum" (quicker start); on: the bot hashes its files and
        // names each pack's MD5 in its "xdcc info" answer.
        bool md5sum = false;
        QStringList extraConfig; // more lines for its config file
    };

    explicit IrofferBot(Options options);
    ~IrofferBot();

    // Starts the bot and waits until the server welcomed it.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Waits until the bot has joined its channel (about 20 s after start).
    bool waitJoined(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void stop();

    // A pattern file (MakePatternFile) of `size` bytes in the bot's file folder,
    // readable by the bot; returns its path, or an empty string.
    QString makeFile(const QString& name, qint64 size, quint64 seed = 1);
    // Offers a file (readable by the bot's account) as the next pack; returns
    // the pack number, or 0.
    int addPack(const QString& path, const QString& description = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Posts the pack list to the channel now rather than at the next interval.
    bool announce(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends "ADMIN <password> <command>" and waits for the bot's reply to the
    // admin that matches `reply`.
    std::optional<QByteArray> adminCommand(const QString& command, const QRegularExpression& reply,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QString nick() const { return m_options.nick; }
    QString channel() const { return m_options.channel; }
    QString filesDir() const;
    QString adminPassword() const { return m_password; }
    // The pid the bot wrote to its pid file (0 when there is none).
    qint64 pidFromFile() const;
    PeerProcess& process() { return m_process; }
    const PeerProcess& process() const { return m_process; }
    QString errorString() const { return m_error.isEmpty() ? m_process.errorString() : m_error; }

private:
    QByteArray config() const;
    bool ensureAdmin(std::chrono::milliseconds timeout);

    Options m_options;
    QTemporaryDir m_dir;
    PeerProcess m_process;
    QString m_password;
    std::unique_ptr<RawIrcClient> m_admin;
    QString m_error;
};

} // namespace quillon::test
