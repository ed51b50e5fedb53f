/*
 * Runs one ngircd server and one iroffer bot for a test suite. Start launches the server, gives
 * its port to the bot, then creates and adds each pack in order while recording its file's hash.
 * Link, Sha256 and EnsureBotRunning rely on that state.
 */
#include "irofferfixture.h"

#include "downloadharness.h"

namespace quillon::test {

IrofferFixture::IrofferFixture(IrofferBot::Options options, QList<Pack> packs)
    : m_options(std::move(options)), m_packs(std::move(packs))
{}

IrofferFixture::~IrofferFixture()
{
    // The bot leaves before its server.
    m_bot.reset();
    m_irc.reset();
}

bool IrofferFixture::Start()
{
    m_irc = std::make_unique<NgircdServer>();
    if (!m_irc->start()) {
        m_error = "ngircd: " + m_irc->errorString().toStdString();
        return false;
    }
    // The bot copies its options when constructed, so the port must be set first.
    m_options.serverPort = m_irc->port();
    m_bot = std::make_unique<IrofferBot>(m_options);
    if (!m_bot->start()) {
        m_error = "iroffer: " + m_bot->errorString().toStdString();
        return false;
    }
    for (const Pack& pack : m_packs) {
        const QString path = m_bot->makeFile(pack.file, pack.size, pack.seed);
        // Packs must get numbers 1, 2, 3 in order; the third pack expects 3.
        const int number = int(m_sha.size()) + 1;
        if (m_bot->addPack(path, pack.description) != number) {
            m_error = "iroffer pack " + std::to_string(number) + ": " + m_bot->errorString().toStdString();
            return false;
        }
        // Appended only after the number matched, so entry i is pack i+1.
        m_sha.append(FileSha256(path));
    }
    return true;
}

bool IrofferFixture::EnsureBotRunning()
{
    if (!m_error.empty()) return false;
    if (m_bot->process().isRunning()) return true;
    return m_bot->start();
}

std::string IrofferFixture::errorString() const
{
    // Start's failure wins; otherwise the bot's own error, such as a failed restart, which never
    // sets m_error.
    if (!m_error.empty() || !m_bot) return m_error;
    return "iroffer: " + m_bot->errorString().toStdString();
}

QString IrofferFixture::Link(const QString& pack) const
{
    return QStringLiteral("xdcc://127.0.0.1:%1/%2/%3/%4")
        .arg(m_irc->port())
        .arg(m_options.channel.mid(1), m_options.nick, pack);
}

QByteArray IrofferFixture::Sha256(int pack) const
{
    // Numbers outside 1..count, such as 0, give an empty array.
    return pack >= 1 && pack <= m_sha.size() ? m_sha[pack - 1] : QByteArray();
}

} // namespace quillon::test
