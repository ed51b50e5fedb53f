#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// Text as it comes from IRC servers and old files: single-byte code pages,
// or UTF-8 from newer clients.

// A received line: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DecodeIrcLine(const QByteArray& bytes);

QString DecodeWindows1251(const QByteArray& bytes);
// Characters that Windows-1251 lacks become '?'.
QByteArray EncodeWindows1251(const QString& text);
QString DecodeWindows1252(const QByteArray& bytes);
QByteArray EncodeWindows1252(const QString& text);

// The text of an XML document's bytes: by its byte-order mark, else by the
// encoding its declaration names. A file that names none (or UTF-8) but is
// not valid UTF-8 is read as Windows-1251, the code page the client's XML
// files were written in.
QString DecodeXmlDocument(const QByteArray& bytes);

// Lower-casing of names (networks, hosts, channels) by the Windows-1251 table:
// ASCII A-Z, the letters 0xC0-0xDF to 0xE0-0xFF and the Cyrillic pairs of the
// upper half. Characters outside that table are left as they are.
QString LowerName(const QString& name);
// The inverse mapping, for case-insensitive comparisons of nicks and masks.
QString UpperName(const QString& name);
// The same tables on raw Windows-1251 bytes.
QByteArray LowerName1251(const QByteArray& bytes);
QByteArray UpperName1251(const QByteArray& bytes);

// The Windows-1252 byte of one UTF-16 unit, '?' when that code page lacks it.
// For hashes over the single-byte form of a key without building the bytes.
uchar Windows1252Byte(char16_t unit);

} // namespace quillon
