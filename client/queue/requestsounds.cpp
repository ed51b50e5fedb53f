/*
 * Plays one notification sound at a time. Play checks the file, its WAV header and the output
 * devices, then creates a QSoundEffect that loads and plays asynchronously while a single-shot
 * timer watches the loading. Any failure, whether found up front or reported later by the effect's
 * status or the timer, goes through Fail, which traces the detail and passes the short text to the
 * message callback. StopCurrent disconnects and drops the current effect, so late signals from a
 * replaced sound do nothing.
 */
#include "queue/requestsounds.h"

#include "common/trace.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace quillon {

namespace {

// These short texts go to the callback; the file name and reason go only to the trace.
const QString kCompletionFailure = QStringLiteral("Error during playing sound on completion");
const QString kErrorFailure = QStringLiteral("Error during playing sound on error");

// QSoundEffect reads only RIFF/WAVE; anything else would sit in "loading"
// without ever saying so, so it is refused up front.
bool LooksLikeWave(const QString& file, QString& why)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot be read: ") + f.errorString();
        return false;
    }
    const QByteArray head = f.read(12);
    // A WAV file starts with "RIFF", then a four-byte size, then "WAVE", hence the 12 bytes read
    // and the check at offset 8.
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        why = QStringLiteral("not a WAV file");
        return false;
    }
    return true;
}

} // namespace

RequestSounds::RequestSounds(MessageCallback onMessage, QObject* parent)
    : QObject(parent), m_onMessage(std::move(onMessage)), m_loadTimer(new QTimer(this))
{
    m_loadTimer->setSingleShot(true);
}

RequestSounds::~RequestSounds()
{
    StopCurrent();
}

void RequestSounds::PlayCompletion(const QString& file)
{
    Play(file, kCompletionFailure, "PlayCompletion");
}

void RequestSounds::PlayError(const QString& file)
{
    Play(file, kErrorFailure, "PlayError");
}

void RequestSounds::SetLoadTimeoutMs(int milliseconds)
{
    m_loadTimeoutMs = milliseconds;
}

void RequestSounds::Play(const QString& file, const QString& failureText, const char* method)
{
    // Returns before StopCurrent, so an empty path leaves a sound that is playing alone.
    if (file.isEmpty()) return;
    StopCurrent();

    const QString where = QStringLiteral("[RequestSounds.") + QLatin1String(method) + QStringLiteral("] -> ");
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile()) {
        Fail(failureText, where + file + QStringLiteral(": no such file"));
        return;
    }
    QString why;
    if (!LooksLikeWave(file, why)) {
        Fail(failureText, where + file + QStringLiteral(": ") + why);
        return;
    }
    // Without an output device the effect would claim to play and stay
    // silent; the user is told instead.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        Fail(failureText, where + file + QStringLiteral(": no audio output"));
        return;
    }

    auto* effect = new QSoundEffect(this);
    m_effect = effect;
    const QString traceText = where + file;
    // StopCurrent clears m_effect, so after a first failure the guard turns away any further
    // status change or time-out from this effect.
    auto failOnce = [this, effect, failureText, traceText](const QString& why) {
        if (m_effect != effect) return; // a later sound replaced this one
        StopCurrent();
        Fail(failureText, traceText + QStringLiteral(": ") + why);
    };
    connect(effect, &QSoundEffect::statusChanged, this, [effect, failOnce, this] {
        if (m_effect != effect) return;
        if (effect->status() == QSoundEffect::Error)
            failOnce(QStringLiteral("cannot be played"));
        else if (effect->status() == QSoundEffect::Ready)
            m_loadTimer->stop();
    });
    m_loadTimer->disconnect(this);
    connect(m_loadTimer, &QTimer::timeout, this, [effect, failOnce] {
        if (effect->status() == QSoundEffect::Loading || effect->status() == QSoundEffect::Null)
            failOnce(QStringLiteral("still not loaded"));
    });
    // The timer starts before setSource, so the time spent loading counts from here.
    m_loadTimer->start(m_loadTimeoutMs);

    effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    effect->play();
}

void RequestSounds::StopCurrent()
{
    m_loadTimer->stop();
    m_loadTimer->disconnect(this);
    if (!m_effect) return;
    QSoundEffect* old = m_effect;
    m_effect = nullptr;
    old->disconnect(this);
    old->stop();
    // Deletion is deferred because StopCurrent may run inside a handler of this effect's own
    // statusChanged signal.
    old->deleteLater();
}

void RequestSounds::Fail(const QString& failureText, const QString& traceText)
{
    Trace(traceText);
    if (m_onMessage) m_onMessage(failureText);
}

} // namespace quillon
