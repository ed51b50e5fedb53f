#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillon {

class UserPrompt;

// One running client per data home. The first start takes an flock on
// "<home>/quillon.lock" (the kernel drops it when the process ends, so a
// crashed instance never blocks the next start) and listens on a user-only
// local socket named from the user id and the home's canonical path; the lock
// file tells later starts where that socket is. A later start on the same
// home hands its links and queue file over that socket and ends; another home
// runs freely.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Owner,        // this process holds the home
        HandedOver,   // the running instance took the texts
        Held,         // a live instance holds the home; nothing was handed over
        NotAnswering, // the home is held, but its holder did not take them
        Failed,       // the lock file could not be made or used
    };

    struct Timeouts
    {
        // How long a later start looks for the holder's socket (the holder
        // listens a moment after it takes the lock, and may be ending).
        int findOwnerMs = 3000;
        // How long it waits for the reply: the holder answers from its event
        // loop, which its own start-up may keep busy for a while.
        int answerMs = 10000;
        // How long the holder waits for a whole message from a peer.
        int peerMs = 5000;
    };

    static constexpr const char* kLockFileName = "quillon.lock";
    // First text of the reply to a taken message.
    static constexpr const char* kDelivered = "delivered";
    // The reply's second text says which face the holder shows.
    static constexpr const char* kFaceWindow = "window";
    static constexpr const char* kFaceHeadless = "headless";

    explicit SingleInstance(const QString& homeRoot, QObject* parent = nullptr);
    ~SingleInstance() override;

    void SetTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    // The holder's reply tells later starts whether a window was brought to the front.
    void SetHasWindow(bool hasWindow) { m_hasWindow = hasWindow; }

    // Takes the home, or, when a live instance holds it, hands the texts
    // (links, absolute queue file paths; none to only bring it forward) to
    // it. With mayHandOver false a held home is only reported. detail
    // explains Held, NotAnswering and Failed.
    Outcome Claim(const QStringList& texts, bool mayHandOver = true, QString* detail = nullptr);

    // The start-up decision of both faces: nothing when this process holds
    // the home and goes on; otherwise the exit code, after telling the user
    // through the prompt. Texts handed to a holder with a window are not
    // announced (the window comes forward); a headless start announces them.
    std::optional<int> TakeHome(const QStringList& texts, UserPrompt& prompt, bool mayHandOver = true);

    bool IsOwner() const { return m_lockFd >= 0; }
    // After HandedOver: whether the holder said it has a window.
    bool PeerHasWindow() const { return m_peerHasWindow; }
    // Why the holder cannot take messages from later starts, or "".
    QString ServerError() const { return m_serverError; }
    QString HomeRoot() const { return m_homeRoot; }
    QString LockFilePath() const;
    // Full path of the socket this holder listens on ("" when not listening).
    QString ServerPath() const;

    // Messages are held back until the program can act on them; from this
    // call on they are emitted, the held ones first.
    void StartDelivering();

    // "quillon-<uid>-<hash of the canonical home path>".
    static QString ServerName(const QString& canonicalHome);
    // Whether the process at the other end of a local socket runs as this
    // user (the kernel's word for it, not the socket file's permissions).
    static bool PeerIsThisUser(qintptr socketDescriptor);

signals:
    // Another start on this home asked to be seen: raise the window.
    void activationRequested();
    // Another start handed these over (links and absolute queue file paths).
    void argumentsReceived(const QStringList& texts);

private:
    Outcome Become();
    Outcome HandOver(int heldFd, const QStringList& texts, QString* detail);
    void Listen();
    void WriteLockFile();
    void OnNewConnection();
    void Deliver(const QStringList& texts);

    QString m_homeRoot;
    QString m_canonicalHome;
    Timeouts m_timeouts;
    bool m_hasWindow = false;
    bool m_peerHasWindow = false;
    bool m_delivering = false;
    int m_lockFd = -1;
    int m_peers = 0;
    QLocalServer* m_server = nullptr;
    QString m_serverError;
    QList<QStringList> m_held;
};

} // namespace quillon
