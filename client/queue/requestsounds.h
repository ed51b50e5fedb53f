#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QSoundEffect;
class QTimer;

namespace quillon {

// Plays the sounds chosen for a finished and for a failed download. Sounds
// are WAV files (PCM), played through Qt Multimedia's QSoundEffect, which
// needs no media back-end and so behaves the same on every desktop. A file
// that cannot be played, or a machine without an audio output, is reported
// once through the message callback; playing never blocks the caller.
// Lives on the main thread.
class RequestSounds : public QObject
{
    Q_OBJECT

public:
    using MessageCallback = std::function<void(const QString&)>;

    explicit RequestSounds(MessageCallback onMessage, QObject* parent = nullptr);
    ~RequestSounds() override;

    // An empty path does nothing; a sound still playing is stopped first.
    void PlayCompletion(const QString& file);
    void PlayError(const QString& file);

    // How long a sound may stay "loading" before it counts as unplayable
    // (a damaged file can leave the decoder waiting for ever).
    void SetLoadTimeoutMs(int milliseconds);

private:
    void Play(const QString& file, const QString& failureText, const char* method);
    void StopCurrent();
    void Fail(const QString& failureText, const QString& traceText);

    MessageCallback m_onMessage;
    QPointer<QSoundEffect> m_effect;
    QTimer* m_loadTimer = nullptr;
    int m_loadTimeoutMs = 10000;
};

} // namespace quillon
