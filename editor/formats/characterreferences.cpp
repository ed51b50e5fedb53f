/*
 * Converts server-list values between their file form and plain strings. Decoding scans from one
 * "&" to the next and replaces numeric references, or names found in a table built once. The
 * cleaning pass and the attribute encoder share one range test for the characters XML can hold.
 * The encoder writes Windows-1251 bytes through a reverse table built once from DecodeWindows1251.
 */
#include "formats/characterreferences.h"

#include "common/codepage.h"

#include <QHash>
#include <array>

namespace quillon::veldtan {

namespace {

// The Latin-1 names of HTML 4.01 for the characters 160 to 255, in order.
constexpr std::array<const char*, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

const QHash<QString, char16_t>& NamedReferences()
{
    // Built once on first use from the five markup names and the 96 Latin-1 names, where position
    // i stands for code 160 + i. Lookups are case-sensitive, so "Auml" and "auml" are different
    // characters.
    static const QHash<QString, char16_t> table = [] {
        QHash<QString, char16_t> names;
        names.insert(QStringLiteral("quot"), u'"');
        names.insert(QStringLiteral("amp"), u'&');
        names.insert(QStringLiteral("lt"), u'<');
        names.insert(QStringLiteral("gt"), u'>');
        names.insert(QStringLiteral("apos"), u'\'');
        for (size_t i = 0; i < kLatin1Names.size(); ++i)
            names.insert(QString::fromLatin1(kLatin1Names[i]), char16_t(160 + i));
        return names;
    }();
    return table;
}

bool IsXmlChar(char32_t c)
{
    // Surrogate code points, U+FFFE, U+FFFF and control characters other than tab, LF and CR fail
    // this test.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The numeric reference's character, or 0 when it is none.
char32_t NumericReference(QStringView digits)
{
    bool ok = false;
    uint code = 0;
    // Hex allows up to six digits after the "x" and decimal up to eight. toUInt leaves ok false on
    // any other character. So "&#x41;" gives 'A', while "&#x;" and "&#0;" give 0 and stay as text.
    if (digits.startsWith(u'x') || digits.startsWith(u'X'))
        code = digits.size() > 1 && digits.size() <= 7 ? digits.mid(1).toUInt(&ok, 16) : 0;
    else
        code = !digits.isEmpty() && digits.size() <= 8 ? digits.toUInt(&ok, 10) : 0;
    return ok && IsXmlChar(code) ? char32_t(code) : 0;
}

// The Windows-1251 byte of every character below 0x10000, 0 where it has none.
const std::array<uchar, 0x10000>& Bytes1251()
{
    // Decodes each byte once and inverts the result. Byte 0 is skipped so that 0 can mean no byte,
    // and bytes that decode to U+FFFD are left out. When two bytes give one character, the lower
    // byte is kept.
    static const std::array<uchar, 0x10000> table = [] {
        std::array<uchar, 0x10000> bytes{};
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = DecodeWindows1251(all);
        for (int b = 1; b < 256 && b < decoded.size(); ++b) {
            const char16_t unit = decoded[b].unicode();
            if (unit != 0xFFFD && bytes[unit] == 0) bytes[unit] = uchar(b);
        }
        return bytes;
    }();
    return table;
}

} // namespace

QString DecodeCharacterReferences(const QString& text)
{
    qsizetype amp = text.indexOf(u'&');
    // Without any "&" the input is returned unchanged.
    if (amp < 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out.append(QStringView(text).mid(from, amp - from));
        const qsizetype semi = text.indexOf(u';', amp + 1);
        // References are short; a far ";" belongs to something else.
        bool replaced = false;
        // The body between "&" and ";" must be 1 to 9 characters long.
        if (semi > amp + 1 && semi - amp <= 10) {
            const QStringView body = QStringView(text).mid(amp + 1, semi - amp - 1);
            if (body.startsWith(u'#')) {
                if (const char32_t code = NumericReference(body.mid(1))) {
                    // Not QString::fromUcs4: it would take U+FEFF for a byte order mark and drop it.
                    if (QChar::requiresSurrogates(code)) {
                        out.append(QChar(QChar::highSurrogate(code)));
                        out.append(QChar(QChar::lowSurrogate(code)));
                    } else {
                        out.append(QChar(char16_t(code)));
                    }
                    replaced = true;
                }
            } else {
                const auto found = NamedReferences().constFind(body.toString());
                if (found != NamedReferences().constEnd()) {
                    out.append(QChar(found.value()));
                    replaced = true;
                }
            }
        }
        // On a miss only the "&" is copied and the scan resumes just after it. The would-be body
        // is then copied as plain text, but an "&" inside it still counts, so "&&amp;" becomes
        // "&&".
        if (replaced) {
            from = semi + 1;
        } else {
            out.append(u'&');
            from = amp + 1;
        }
        amp = text.indexOf(u'&', from);
    }
    // Copies the text after the last "&" handled.
    out.append(QStringView(text).mid(from));
    return out;
}

QString WithoutNonXmlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A well-formed surrogate pair is kept as its two units. A lone surrogate, or a character
        // IsXmlChar rejects, is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept.append(c);
            kept.append(text[++i]);
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            kept.append(c);
        }
    }
    // Equal sizes mean nothing was dropped, so the input itself is returned.
    return kept.size() == text.size() ? text : kept;
}

QByteArray EncodeXmlAttribute(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    const auto& bytes = Bytes1251();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        // A pair is combined into one code point so it can be written as one reference; a lone
        // surrogate is skipped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            continue;
        switch (code) {
        case '&': out.append("&amp;"); continue;
        case '<': out.append("&lt;"); continue;
        case '>': out.append("&gt;"); continue;
        case '"': out.append("&quot;"); continue;
        case '\'': out.append("&apos;"); continue;
        default: break;
        }
        if (!IsXmlChar(code)) continue;
        // Line ends and tabs in a value would be normalised to blanks by any reader.
        if (code < 0x20) {
            // Only tab, LF and CR reach this point; they are written as "&#9;", "&#10;" and
            // "&#13;".
            out.append("&#" + QByteArray::number(quint32(code)) + ';');
        } else if (code < 0x80) {
            out.append(char(code));
        } else if (code < 0x10000 && bytes[code] != 0) {
            out.append(char(bytes[code]));
        } else {
            // Everything else becomes a decimal reference: U+1F600 is written as "&#128512;".
            out.append("&#" + QByteArray::number(quint32(code)) + ';');
        }
    }
    return out;
}

} // namespace quillon::veldtan
