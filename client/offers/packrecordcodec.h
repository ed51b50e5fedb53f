#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace quillon {

// The fields of the fixed-size records in the client's binary list files
// (packet lists, queue files): a string[N] takes N + 1 bytes, a length byte L
// (0 to N) then L bytes of text then zeros; a boolean is one byte; integers
// are 32-bit little-endian. Bytes no field covers stay zero. Text is written
// as UTF-8 cut at a character boundary; it is read as UTF-8 when valid, else
// as the single-byte code page older files used.

// The bytes of a string[capacity] text: UTF-8, at most capacity bytes, never
// ending inside a character. *cut tells whether anything was dropped.
QByteArray EncodeFieldText(const QString& text, int capacity, bool* cut = nullptr);

class PackRecordWriter
{
public:
    // A record of size zero bytes.
    explicit PackRecordWriter(int size);

    // False when the text was cut to fit.
    bool String(int offset, int capacity, const QString& text);
    void Bool(int offset, bool value);
    void Byte(int offset, quint8 value);
    void Int32(int offset, qint32 value);

    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class PackRecordReader
{
public:
    // The record must be the whole record; fields outside it read as empty.
    explicit PackRecordReader(QByteArrayView record) : m_record(record) {}

    // None when the length byte is larger than the field (or the field lies
    // outside the record).
    std::optional<QString> String(int offset, int capacity) const;
    // Any byte other than 0 counts as true, as older writers did.
    bool Bool(int offset) const;
    qint32 Int32(int offset) const;

private:
    QByteArrayView m_record;
};

// Reads a file of items, each a tag byte and the record of that tag, from a
// device. The size of a tag's record comes from the caller; a tag it does not
// know (size below 0) stops the reading, because the records have no length
// of their own and nothing after it could be trusted.
class TaggedRecordReader
{
public:
    enum class Result { Item, End, CutRecord, UnknownTag, ReadError };

    TaggedRecordReader(QIODevice& device, std::function<int(quint8 tag)> recordSize);

    // The next item into Tag() and Record(). Item, or why there is none.
    Result Next();
    quint8 Tag() const { return m_tag; }
    const QByteArray& Record() const { return m_record; }
    // Offset of the last tag read in the device: where an item starts.
    qint64 ItemOffset() const { return m_itemOffset; }

private:
    QIODevice& m_device;
    std::function<int(quint8)> m_recordSize;
    quint8 m_tag = 0;
    QByteArray m_record;
    qint64 m_itemOffset = 0;
};

} // namespace quillon
