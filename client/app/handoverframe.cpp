/*
 * Builds and parses the length-prefixed frames that carry a list of texts from one start of the
 * client to another. Encode writes the payload first and then puts its size in front.
 * DecodePayload checks the version byte and walks the texts, each a length followed by its bytes.
 * HandOverReader takes stream bytes into one buffer, first the four header bytes and then exactly
 * the announced payload, and hands the finished payload to DecodePayload. Once its status leaves
 * Incomplete it never changes again, so one reader serves one frame.
 */
#include "app/handoverframe.h"

#include <QStringDecoder>
#include <QtEndian>

namespace quillon {

namespace {

void AppendLength(QByteArray& out, quint32 length)
{
    // Big-endian on every host, so both ends agree whatever their byte order.
    char bytes[4];
    qToBigEndian(length, bytes);
    out.append(bytes, 4);
}

quint32 ReadLength(const char* bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

} // namespace

QByteArray HandOverFrame::Encode(const QStringList& texts, qsizetype maxPayload)
{
    QByteArray payload;
    payload.append(char(kVersion));
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        // The limit counts the version byte and every length field, not just the text bytes. With
        // maxPayload 10, one 5-byte text needs 1 + 4 + 5 = 10 and fits. A second, empty text would
        // need 14, so the whole result is empty.
        if (payload.size() + 4 + utf8.size() > maxPayload) return {};
        AppendLength(payload, quint32(utf8.size()));
        payload.append(utf8);
    }
    QByteArray frame;
    frame.reserve(kHeaderBytes + payload.size());
    // The header counts only the payload, so the frame is 4 bytes longer than the number it
    // announces.
    AppendLength(frame, quint32(payload.size()));
    frame.append(payload);
    return frame;
}

std::optional<QStringList> HandOverFrame::DecodePayload(const QByteArray& payload, QString* error)
{
    auto fail = [error](const QString& reason) -> std::optional<QStringList> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (payload.isEmpty()) return fail(QStringLiteral("empty payload"));
    if (quint8(payload.at(0)) != kVersion)
        return fail(QStringLiteral("version %1").arg(quint8(payload.at(0))));
    QStringList texts;
    qsizetype at = 1;
    // Texts are read until the payload is used up exactly; a payload holding only the version byte
    // decodes to an empty list.
    while (at < payload.size()) {
        if (payload.size() - at < 4) return fail(QStringLiteral("cut length at byte %1").arg(at));
        const quint32 length = ReadLength(payload.constData() + at);
        at += 4;
        // Compared unsigned against what is left after the length field, so a huge length is
        // refused before it is used as an index or offset.
        if (length > quint32(payload.size() - at))
            return fail(QStringLiteral("length %1 runs past the end at byte %2").arg(length).arg(at));
        const QByteArray utf8 = payload.mid(at, qsizetype(length));
        at += qsizetype(length);
        if (utf8.contains('\0')) return fail(QStringLiteral("NUL in text %1").arg(texts.size()));
        // Stateless, so each text is decoded on its own: a sequence cut at the end of one text is
        // an error and is not carried into the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(utf8);
        if (decoder.hasError()) return fail(QStringLiteral("text %1 is not UTF-8").arg(texts.size()));
        texts.append(std::move(text));
    }
    return texts;
}

HandOverReader::HandOverReader(qsizetype maxPayload) : m_maxPayload(maxPayload) {}

qint64 HandOverReader::Wanted() const
{
    if (m_status != Status::Incomplete) return 0;
    // m_payloadBytes is -1 until the header is whole, so only the rest of the four header bytes is
    // wanted; m_buffer first holds header bytes, later payload bytes.
    if (m_payloadBytes < 0) return HandOverFrame::kHeaderBytes - m_buffer.size();
    return m_payloadBytes - m_buffer.size();
}

HandOverReader::Status HandOverReader::Feed(const QByteArray& bytes)
{
    qsizetype used = 0;
    while (m_status == Status::Incomplete && used < bytes.size()) {
        // Taking no more than Wanted() keeps header and payload apart, and leaves any bytes past
        // the frame untaken.
        const qsizetype take = qMin<qsizetype>(qsizetype(Wanted()), bytes.size() - used);
        m_buffer.append(bytes.constData() + used, take);
        used += take;
        if (m_payloadBytes < 0 && m_buffer.size() == HandOverFrame::kHeaderBytes) {
            const quint32 announced = ReadLength(m_buffer.constData());
            // The buffer is reused for the payload, so the header bytes are dropped once the
            // length is read.
            m_buffer.clear();
            // Refused on the header alone, before any payload byte is buffered.
            if (announced > quint32(m_maxPayload)) {
                m_status = Status::TooLarge;
                m_error =
                    QStringLiteral("%1 bytes announced, at most %2 taken").arg(announced).arg(m_maxPayload);
                break;
            }
            m_payloadBytes = qint64(announced);
        }
        // Also reached right after a header that announces 0 bytes: the empty buffer goes to
        // DecodePayload and fails there as an empty payload.
        if (m_payloadBytes >= 0 && m_buffer.size() == m_payloadBytes) {
            if (auto texts = HandOverFrame::DecodePayload(m_buffer, &m_error)) {
                m_texts = std::move(*texts);
                m_status = Status::Complete;
            } else {
                m_status = Status::Malformed;
            }
            m_buffer.clear();
        }
    }
    return m_status;
}

} // namespace quillon
