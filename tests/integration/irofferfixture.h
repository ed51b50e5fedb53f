#pragma once

#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace quillon::test {

// One IRC server (ngircd) and one XDCC bot (iroffer) on it with the packs a
// suite offers. A suite starts it once (iroffer joins its channel about 20 s
// after login) and each test checks it is up before it runs.
class IrofferFixture
{
public:
    struct Pack
    {
        QString file; // made in the bot's folder
        qint64 size = 0;
        quint64 seed = 1;
        QString description;
    };

    // options.serverPort is filled with the server's; packs are numbered from 1.
    IrofferFixture(IrofferBot::Options options, QList<Pack> packs);
    ~IrofferFixture();
    IrofferFixture(const IrofferFixture&) = delete;
    IrofferFixture& operator=(const IrofferFixture&) = delete;

    // Starts the server and the bot and adds the packs; false with the
    // reason in errorString().
    bool Start();
    // Starts the bot again when a test stopped it (its packs come back from
    // its state file); false with the reason in errorString().
    bool EnsureBotRunning();

    // The xdcc:// link of a pack ("1", or "#1" as some users write it).
    QString Link(const QString& pack) const;
    QString Link(int pack) const { return Link(QString::number(pack)); }
    // SHA-256 (hex) of the file behind a pack.
    QByteArray Sha256(int pack) const;

    NgircdServer& irc() { return *m_irc; }
    IrofferBot& bot() { return *m_bot; }
    std::string errorString() const;

private:
    IrofferBot::Options m_options;
    QList<Pack> m_packs;
    std::unique_ptr<NgircdServer> m_irc;
    std::unique_ptr<IrofferBot> m_bot;
    QList<QByteArray> m_sha;
    std::string m_error;
};

} // namespace quillon::test
