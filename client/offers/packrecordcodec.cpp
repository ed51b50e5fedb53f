/*
 * Writes and reads the fields of fixed-size records in the binary list files. PackRecordWriter
 * fills a zeroed buffer at offsets the caller gives. PackRecordReader checks each field against
 * the bounds of a borrowed view before decoding it. TaggedRecordReader takes tag-plus-record items
 * off a device and asks the caller's size function how many bytes follow each tag.
 */
#include "offers/packrecordcodec.h"

#include "common/codepage.h"

#include <QtEndian>

namespace quillon {

QByteArray EncodeFieldText(const QString& text, int capacity, bool* cut)
{
    QByteArray bytes = text.toUtf8();
    const bool tooLong = bytes.size() > capacity;
    if (tooLong) {
        // The byte at index capacity is the first one dropped. If it is a continuation byte
        // (10xxxxxx), its character began earlier, so the cut moves back to that lead byte.
        // Example: "aé" is 61 C3 A9; with capacity 2, bytes[2] is A9, so end becomes 1 and "a" is
        // kept.
        qsizetype end = capacity;
        // Step back over continuation bytes to the start of the cut character.
        while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    if (cut) *cut = tooLong;
    return bytes;
}

PackRecordWriter::PackRecordWriter(int size) : m_bytes(size, '\0') {}

bool PackRecordWriter::String(int offset, int capacity, const QString& text)
{
    Q_ASSERT(capacity <= 255 && offset + 1 + capacity <= m_bytes.size());
    bool cut = false;
    const QByteArray bytes = EncodeFieldText(text, capacity, &cut);
    // The length byte counts bytes, not characters. The zeros after the text come from the
    // zero-filled buffer, since replace keeps the record's size.
    m_bytes[offset] = char(bytes.size());
    m_bytes.replace(offset + 1, bytes.size(), bytes);
    return !cut;
}

void PackRecordWriter::Bool(int offset, bool value)
{
    m_bytes[offset] = value ? '\1' : '\0';
}

void PackRecordWriter::Byte(int offset, quint8 value)
{
    m_bytes[offset] = char(value);
}

void PackRecordWriter::Int32(int offset, qint32 value)
{
    qToLittleEndian(value, m_bytes.data() + offset);
}

std::optional<QString> PackRecordReader::String(int offset, int capacity) const
{
    if (offset < 0 || offset + 1 + capacity > m_record.size()) return std::nullopt;
    const int length = uchar(m_record[offset]);
    // A length above the capacity means a damaged record; refusing it keeps the slice inside the
    // field.
    if (length > capacity) return std::nullopt;
    return DecodeIrcLine(m_record.sliced(offset + 1, length).toByteArray());
}

bool PackRecordReader::Bool(int offset) const
{
    return offset >= 0 && offset < m_record.size() && m_record[offset] != '\0';
}

qint32 PackRecordReader::Int32(int offset) const
{
    if (offset < 0 || offset + 4 > m_record.size()) return 0;
    return qFromLittleEndian<qint32>(m_record.data() + offset);
}

TaggedRecordReader::TaggedRecordReader(QIODevice& device, std::function<int(quint8)> recordSize)
    : m_device(device), m_recordSize(std::move(recordSize))
{}

TaggedRecordReader::Result TaggedRecordReader::Next()
{
    m_itemOffset = m_device.pos();
    char tag = 0;
    const qint64 got = m_device.read(&tag, 1);
    // No byte where a tag should be is a clean end between items.
    if (got == 0) return Result::End;
    if (got < 0) return Result::ReadError;
    m_tag = quint8(tag);
    const int size = m_recordSize(m_tag);
    if (size < 0) return Result::UnknownTag;
    m_record = m_device.read(size);
    // A short record at the end of the device is a file cut off inside an item; a short record
    // anywhere else counts as a device failure.
    if (m_record.size() != size) return m_device.atEnd() ? Result::CutRecord : Result::ReadError;
    return Result::Item;
}

} // namespace quillon
