/*
 * Runs an iroffer XDCC bot for tests and drives it over IRC. start() builds a config with a fresh
 * DES-hashed admin password, prepares a private folder the peer account can use, launches the bot
 * in the foreground, and waits for the server's welcome. Later calls such as addPack() and
 * announce() go through adminCommand(). It opens one RawIrcClient as the admin nick on first use
 * and reuses it. It sends "ADMIN <password> <command>" to the bot and waits for the bot's private
 * answer that matches a given pattern.
 */
#include "support/peers/irofferbot.h"

#include "support/peers/peerfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <crypt.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// iroffer takes only a traditional DES crypt hash, which uses 8 characters at most.
QString MakePassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // sizeof counts the terminating NUL, so the bound subtracts one to draw only real characters.
    for (int i = 0; i < 8; ++i)
        password +=
            QChar::fromLatin1(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

QByteArray DesCrypt(const QString& password)
{
    static const char saltChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray salt;
    // A traditional crypt salt is two characters from this set.
    for (int i = 0; i < 2; ++i)
        salt += saltChars[QRandomGenerator::global()->bounded(int(sizeof saltChars - 1))];
    // crypt_r keeps its work in this per-call buffer instead of shared static storage;
    // QByteArray(hash) copies the result before the buffer is freed on return.
    auto data = std::make_unique<crypt_data>();
    const char* hash = ::crypt_r(password.toLatin1().constData(), salt.constData(), data.get());
    // Failures come back as null or as a string starting with '*'.
    return hash != nullptr && hash[0] != '*' ? QByteArray(hash) : QByteArray();
}

QRegularExpression Insensitive(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

IrofferBot::IrofferBot(Options options)
    : m_options(std::move(options)), m_dir(QDir::tempPath() + QStringLiteral("/quillon-iroffer-XXXXXX")),
      m_process(QStringLiteral("iroffer")), m_password(MakePassword())
{}

IrofferBot::~IrofferBot()
{
    // The admin client is closed before the bot process is stopped.
    if (m_admin) m_admin->close();
    stop();
}

QString IrofferBot::filesDir() const
{
    return m_dir.filePath(QStringLiteral("files"));
}

bool IrofferBot::start(std::chrono::milliseconds timeout)
{
    m_error.clear();
    // Read before the setup below, which hands the folder to the peer account only when running as
    // root.
    const bool root = ::geteuid() == 0;
    if (!m_process.setUser(QString::fromLatin1(kPeerAccount))) {
        m_error =
            QStringLiteral("iroffer: the account %1 is missing; run scripts/install-deps").arg(kPeerAccount);
        return false;
    }
    const QByteArray text = config();
    // config() returns empty only when the password hash could not be made.
    if (text.isEmpty()) {
        m_error = QStringLiteral("iroffer: cannot make the admin password hash");
        return false;
    }
    const QString configFile = m_dir.filePath(QStringLiteral("iroffer.conf"));
    // The folder and "files" must be open to the peer account, because the bot runs under it and
    // reads its config, packs and state from there.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("files")) ||
        !WriteFile(configFile, text) || !OpenToPeers(m_dir.path()) || !OpenToPeers(filesDir()) ||
        (root && !GiveToUser(m_dir.path(), QString::fromLatin1(kPeerAccount)))) {
        m_error = QStringLiteral("iroffer: cannot prepare %1").arg(m_dir.path());
        return false;
    }
    m_process.setLogFile(m_dir.filePath(QStringLiteral("iroffer.log")));
    m_process.setConsoleFile(m_dir.filePath(QStringLiteral("console.log")));
    // Foreground (no -b), so its pid is the one started here; it needs its
    // standard input open, which the process keeps as a pipe. It runs as its
    // account from the start (setUser above) rather than switching by -u.
    const QStringList args{QStringLiteral("-n"), QStringLiteral("-s"), configFile};
    if (!m_process.start(QStringLiteral("/usr/bin/iroffer"), args, m_dir.path())) return false;
    // Searches only from the console offset the process recorded at this start.
    return m_process.waitForConsole(QRegularExpression(QStringLiteral("Server welcome: ")), timeout,
                                    m_process.consoleSizeAtStart());
}

bool IrofferBot::waitJoined(std::chrono::milliseconds timeout)
{
    // Case-insensitive because the bot upper-cases channel names. The trailing \s stops "#xdcc"
    // from matching a join of "#xdcc2".
    return m_process.waitForLog(
        Insensitive(QStringLiteral("Joined %1\\s").arg(QRegularExpression::escape(m_options.channel))),
        timeout, m_process.logSizeAtStart());
}

void IrofferBot::stop()
{
    m_process.stop();
}

QString IrofferBot::makeFile(const QString& name, qint64 size, quint64 seed)
{
    const QString path = QDir(filesDir()).filePath(name);
    // Mode 0644 lets the bot's account read a file that the test process owns.
    if (!QDir().mkpath(filesDir()) || !MakePatternFile(path, size, seed) ||
        !QFile::setPermissions(path,
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return {};
    return path;
}

int IrofferBot::addPack(const QString& path, const QString& description, std::chrono::milliseconds timeout)
{
    const QRegularExpression added(QStringLiteral("ADD PACK: \\[Pack: (\\d+)\\]"));
    const auto reply = adminCommand(QStringLiteral("ADD %1").arg(path), added, timeout);
    if (!reply) return 0;
    // The reply already matched `added`, so the capture holds digits; for "ADD PACK: [Pack: 3]"
    // this gives 3. A failed add has already returned 0, which is never a real pack number.
    const int pack = added.match(QString::fromUtf8(*reply)).captured(1).toInt();
    // The description is set by a second command, and its confirmation must name the same pack
    // number.
    if (!description.isEmpty() &&
        !adminCommand(QStringLiteral("CHDESC %1 %2").arg(pack).arg(description),
                      QRegularExpression(QStringLiteral("CHDESC: \\[Pack %1\\]").arg(pack)), timeout))
        return 0;
    return pack;
}

bool IrofferBot::announce(std::chrono::milliseconds timeout)
{
    // PSEND posts the list to the channel in the configured style at once.
    return adminCommand(QStringLiteral("PSEND %1 %2").arg(m_options.channel, m_options.plistFormat),
                        QRegularExpression(QStringLiteral("Sending PLIST with style")), timeout)
        .has_value();
}

std::optional<QByteArray> IrofferBot::adminCommand(const QString& command, const QRegularExpression& reply,
                                                   std::chrono::milliseconds timeout)
{
    if (!ensureAdmin(timeout)) return std::nullopt;
    if (!m_admin->send(
            QStringLiteral("PRIVMSG %1 :ADMIN %2 %3").arg(m_options.nick, m_password, command).toUtf8())) {
        m_error = m_admin->errorString();
        return std::nullopt;
    }
    // The bot answers its admin by private message.
    const QRegularExpression fromBot(QStringLiteral("^:%1!\\S+ (PRIVMSG|NOTICE) %2 :.*(%3)")
                                         .arg(QRegularExpression::escape(m_options.nick),
                                              QRegularExpression::escape(m_options.adminNick),
                                              reply.pattern()),
                                     QRegularExpression::CaseInsensitiveOption);
    auto line = m_admin->waitForLine(fromBot, timeout);
    if (!line) {
        QString seen;
        // On timeout the error carries only the command's first word, plus the last 3000
        // characters the admin client saw, for diagnosis.
        for (const QByteArray& l : m_admin->history())
            seen += QString::fromUtf8(l) + QLatin1Char('\n');
        m_error = QStringLiteral("iroffer: no reply to ADMIN %1: %2\nadmin saw:\n%3")
                      .arg(command.section(QLatin1Char(' '), 0, 0), m_admin->errorString(), seen.right(3000));
    }
    return line;
}

qint64 IrofferBot::pidFromFile() const
{
    QFile file(m_dir.filePath(QStringLiteral("iroffer.pid")));
    // A missing file or unreadable text both give 0, because toLongLong returns 0 when it cannot
    // parse.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool IrofferBot::ensureAdmin(std::chrono::milliseconds timeout)
{
    // A live connection is reused. Otherwise a new client replaces the old one, and the unique_ptr
    // destroys the previous client.
    if (m_admin && m_admin->isConnected()) return true;
    m_admin = std::make_unique<RawIrcClient>();
    if (!m_admin->connectToHost(m_options.serverHost, m_options.serverPort, timeout) ||
        !m_admin->login(m_options.adminNick, timeout)) {
        m_error = QStringLiteral("iroffer admin: %1").arg(m_admin->errorString());
        return false;
    }
    return true;
}

QByteArray IrofferBot::config() const
{
    const QByteArray hash = DesCrypt(m_password);
    if (hash.isEmpty()) return {};
    const QString pformat = m_options.plistFormat;
    QString text;
    // The pid, log and state files all stay inside the private folder. start() watches the log
    // path for waitJoined().
    text += QStringLiteral("pidfile %1\n").arg(m_dir.filePath(QStringLiteral("iroffer.pid")));
    text += QStringLiteral("logfile %1\n").arg(m_dir.filePath(QStringLiteral("iroffer.log")));
    text += QStringLiteral("statefile %1\n").arg(m_dir.filePath(QStringLiteral("iroffer.state")));
    text += QStringLiteral("connectionmethod direct\n");
    text += QStringLiteral("server %1 %2\n").arg(m_options.serverHost).arg(m_options.serverPort);
    // The channel line sets the announcement interval in minutes and the list style.
    text += QStringLiteral("channel %1 -plist %2 -pformat %3\n")
                .arg(m_options.channel)
                .arg(m_options.plistMinutes)
                .arg(pformat);
    text += QStringLiteral("user_nick %1\n").arg(m_options.nick);
    text += QStringLiteral("user_realname Quillon test bot\n");
    text += QStringLiteral("slotsmax %1\n").arg(m_options.slotsMax);
    text += QStringLiteral("queuesize %1\n").arg(m_options.queueSize);
    text += QStringLiteral("maxtransfersperperson %1\n").arg(m_options.maxTransfersPerPerson);
    text += QStringLiteral("maxqueueditemsperperson %1\n").arg(m_options.maxQueuedPerPerson);
    // Any user may download; only the admin host below is restricted.
    text += QStringLiteral("downloadhost *!*@*\n");
    text += QStringLiteral("notifytime 1\n");
    // Hashing is skipped unless md5sum is set, which makes the start quicker.
    if (!m_options.md5sum) text += QStringLiteral("nomd5sum\n");
    text += QStringLiteral("respondtochannelxdcc\n");
    text += QStringLiteral("respondtochannellist\n");
    text += QStringLiteral("adminpass %1\n").arg(QString::fromLatin1(hash));
    // iroffer refuses vague admin masks such as *!*@*.
    text += QStringLiteral("adminhost %1!*@127.*\n").arg(m_options.adminNick);
    // Extra lines come last, after every generated setting.
    for (const QString& line : m_options.extraConfig)
        text += line + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace quillon::test
