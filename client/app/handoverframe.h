#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillon {

// The message a second start sends to the instance that owns the data home,
// and the reply: a 4-byte big-endian payload length, then the payload: a
// version byte, then each text as a 4-byte big-endian length and its UTF-8
// bytes. The other end is only as trusted as any local program of the user,
// so the size is bounded and every length is checked before it is used.
class HandOverFrame
{
public:
    static constexpr quint8 kVersion = 1;
    static constexpr qsizetype kHeaderBytes = 4;
    static constexpr qsizetype kMaxPayloadBytes = 64 * 1024;

    // The frame of the texts; empty when the payload would exceed maxPayload.
    static QByteArray Encode(const QStringList& texts, qsizetype maxPayload = kMaxPayloadBytes);
    // The texts of a payload (without the length header), or nothing with the
    // reason: another version, a length that runs past the end, bytes left
    // over, text that is not UTF-8 or holds NUL.
    static std::optional<QStringList> DecodePayload(const QByteArray& payload, QString* error = nullptr);
};

// Collects one frame from a stream. It never asks for more than the rest of
// the frame, and refuses a frame whose header announces more than the limit
// before any of its payload is read.
class HandOverReader
{
public:
    enum class Status { Incomplete, Complete, TooLarge, Malformed };

    explicit HandOverReader(qsizetype maxPayload = HandOverFrame::kMaxPayloadBytes);

    // Takes bytes of the stream (no more than Wanted()); bytes beyond the
    // frame are ignored. Returns the status after them.
    Status Feed(const QByteArray& bytes);
    Status CurrentStatus() const { return m_status; }
    // Bytes still missing from the frame; 0 once it is complete or refused.
    qint64 Wanted() const;
    // The texts of a complete frame.
    const QStringList& Texts() const { return m_texts; }
    // Why the frame was refused.
    const QString& Error() const { return m_error; }

private:
    qsizetype m_maxPayload;
    QByteArray m_buffer;
    qint64 m_payloadBytes = -1;
    Status m_status = Status::Incomplete;
    QStringList m_texts;
    QString m_error;
};

} // namespace quillon
