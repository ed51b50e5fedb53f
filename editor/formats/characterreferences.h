#pragma once

#include <QByteArray>
#include <QString>

namespace quillon::veldtan {

// Character references in server files. Reading takes the 100 named
// references of HTML 4.01 that old lists carry (the quotation mark,
// ampersand, less-than and greater-than signs and the Latin-1 characters
// 160-255), the XML "&apos;" and numeric references in decimal or hex; a
// reference that names nothing is kept as it stands.
QString DecodeCharacterReferences(const QString& text);

// The text without the characters XML cannot hold (control characters but
// tab, CR and LF; lone surrogates): what a written file can keep of a value.
QString WithoutNonXmlCharacters(const QString& text);

// What a value becomes in a written XML attribute: Windows-1251 bytes, the
// five predefined entities for & < > " ', a numeric reference for every
// character that code page lacks. Characters XML cannot hold at all (control
// characters, lone surrogates) are left out, so every written file parses.
// Any XML reader can load the result.
QByteArray EncodeXmlAttribute(const QString& text);

} // namespace quillon::veldtan
