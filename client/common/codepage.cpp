#include "common/codepage.h"

#include "common/trace.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <array>

namespace quillon {

namespace {

// One single-byte code page as the converter library defines it: the 256
// characters of its bytes and the way back. Built once from a decoder, so the
// per-line work is a table look-up instead of a converter call, and the tables
// can be shared by all threads without converter state.
class SingleByteTable
{
public:
    explicit SingleByteTable(const char* name)
    {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        QString text;
        if (decoder.isValid()) text = decoder.decode(all);
        if (text.size() != 256) {
            // Without the converter Latin-1 is the least wrong reading.
            Trace(QStringLiteral("[SingleByteTable] -> %1 unavailable").arg(QLatin1String(name)));
            text = QString::fromLatin1(all);
        }
        for (int i = 0; i < 256; ++i) {
            m_chars[i] = text[i].unicode();
            if (i >= 0x80 && !m_bytes.contains(m_chars[i])) m_bytes.insert(m_chars[i], uchar(i));
        }
    }

    char16_t Char(uchar byte) const { return m_chars[byte]; }

    // '?' when the code page has no byte for the unit.
    uchar Byte(char16_t unit) const
    {
        if (unit < 0x80) return uchar(unit);
        return m_bytes.value(unit, uchar('?'));
    }

    QString Decode(const QByteArray& bytes) const
    {
        QString text(bytes.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = m_chars[uchar(bytes[i])];
        return text;
    }

    QByteArray Encode(const QString& text) const
    {
        QByteArray bytes;
        bytes.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            // A character outside the BMP is one missing character, not two.
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                bytes.append('?');
                ++i;
                continue;
            }
            bytes.append(char(Byte(unit)));
        }
        return bytes;
    }

private:
    std::array<char16_t, 256> m_chars{};
    QHash<char16_t, uchar> m_bytes;
};

const SingleByteTable& Cp1251()
{
    static const SingleByteTable table("windows-1251");
    return table;
}

const SingleByteTable& Cp1252()
{
    static const SingleByteTable table("windows-1252");
    return table;
}

// The name case tables on Windows-1251 bytes and, decoded, on characters.
struct NameTables
{
    std::array<uchar, 256> lower{};
    std::array<uchar, 256> upper{};
    QHash<char16_t, char16_t> lowerChars; // non-ASCII part only
    QHash<char16_t, char16_t> upperChars;

    NameTables()
    {
        for (int i = 0; i < 256; ++i)
            lower[i] = upper[i] = uchar(i);
        for (int c = 'A'; c <= 'Z'; ++c)
            lower[c] = uchar(c + 0x20);
        for (int c = 0xC0; c <= 0xDF; ++c)
            lower[c] = uchar(c + 0x20);
        // The capital and small letters of the upper half outside 0xC0-0xFF.
        static constexpr uchar pairs[][2] = {
            {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
            {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
            {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
        };
        for (const auto& p : pairs)
            lower[p[0]] = p[1];
        for (int i = 0; i < 256; ++i) {
            if (lower[i] == i) continue;
            upper[lower[i]] = uchar(i);
            if (i >= 0x80) {
                const char16_t big = Cp1251().Char(uchar(i));
                const char16_t small = Cp1251().Char(lower[i]);
                lowerChars.insert(big, small);
                upperChars.insert(small, big);
            }
        }
    }
};

const NameTables& Names()
{
    static const NameTables tables;
    return tables;
}

QString MapName(const QString& name, bool toLower)
{
    const NameTables& t = Names();
    const QHash<char16_t, char16_t>& chars = toLower ? t.lowerChars : t.upperChars;
    const auto mapped = [&](char16_t c) -> char16_t {
        if (c < 0x80) {
            if (toLower && c >= 'A' && c <= 'Z') return c + 0x20;
            if (!toLower && c >= 'a' && c <= 'z') return c - 0x20;
            return c;
        }
        return chars.value(c, c);
    };
    // Names are mostly in their normal case already (every look-up of a
    // channel or network maps one): those are handed back without a copy.
    const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
    qsizetype first = 0;
    while (first < name.size() && mapped(units[first]) == units[first])
        ++first;
    if (first == name.size()) return name;
    QString result = name;
    char16_t* p = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = first; i < result.size(); ++i)
        p[i] = mapped(p[i]);
    return result;
}

QByteArray MapBytes(const QByteArray& bytes, const std::array<uchar, 256>& table)
{
    QByteArray result = bytes;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = char(table[uchar(result[i])]);
    return result;
}

bool IsAscii(const QByteArray& bytes)
{
    uchar any = 0;
    for (const char c : bytes)
        any |= uchar(c);
    return any < 0x80;
}

} // namespace

QString DecodeIrcLine(const QByteArray& bytes)
{
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);
    if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
    return Cp1252().Decode(bytes);
}

QString DecodeWindows1251(const QByteArray& bytes)
{
    return Cp1251().Decode(bytes);
}

QByteArray EncodeWindows1251(const QString& text)
{
    return Cp1251().Encode(text);
}

QString DecodeWindows1252(const QByteArray& bytes)
{
    return Cp1252().Decode(bytes);
}

QByteArray EncodeWindows1252(const QString& text)
{
    return Cp1252().Encode(text);
}

QString LowerName(const QString& name)
{
    return MapName(name, true);
}

QString UpperName(const QString& name)
{
    return MapName(name, false);
}

QByteArray LowerName1251(const QByteArray& bytes)
{
    return MapBytes(bytes, Names().lower);
}

QByteArray UpperName1251(const QByteArray& bytes)
{
    return MapBytes(bytes, Names().upper);
}

uchar Windows1252Byte(char16_t unit)
{
    return Cp1252().Byte(unit);
}

namespace {

// The encoding named in the XML declaration at the start of the bytes, lower
// case, or "" when there is none. The declaration is ASCII in every code page
// this format meets.
QString SniffEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml")) return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0) return {};
    static const QRegularExpression pattern(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(2).trimmed().toLower() : QString();
}

bool DecodeUtf8(const QByteArray& bytes, QString& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString DecodeXmlDocument(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QString text;
        DecodeUtf8(bytes.mid(3), text);
        return text;
    }
    if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));

    const QString encoding = SniffEncoding(bytes);
    if (encoding == QLatin1String("windows-1251") || encoding == QLatin1String("cp1251"))
        return DecodeWindows1251(bytes);
    if (encoding == QLatin1String("windows-1252") || encoding == QLatin1String("cp1252"))
        return DecodeWindows1252(bytes);
    if (encoding == QLatin1String("iso-8859-1") || encoding == QLatin1String("latin1") ||
        encoding == QLatin1String("us-ascii"))
        return QString::fromLatin1(bytes);
    if (encoding.isEmpty() || encoding == QLatin1String("utf-8") || encoding == QLatin1String("utf8")) {
        // Old files written on Windows often named no encoding and held the
        // ANSI code page: read them as this format's own code page.
        QString text;
        return DecodeUtf8(bytes, text) ? text : DecodeWindows1251(bytes);
    }
    QStringDecoder decoder(encoding.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (decoder.isValid()) return decoder.decode(bytes);
    return DecodeWindows1251(bytes);
}

} // namespace quillon
