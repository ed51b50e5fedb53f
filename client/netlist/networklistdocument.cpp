#include "netlist/networklistdocument.h"

#include "common/codepage.h"
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The Windows-1251 byte of one character, or nothing when the code page
// lacks it.
std::optional<char> Byte1251(char32_t code)
{
    if (code < 0x80) return char(code);
    if (code > 0xFFFF) return std::nullopt;
    const QByteArray byte = EncodeWindows1251(QString(QChar(char16_t(code))));
    if (byte.size() != 1 || byte[0] == '?') return std::nullopt;
    return byte[0];
}

// The characters of the text one at a time (pairs of surrogates joined, a
// lone half read as U+FFFD but flagged), with a fast path for plain ASCII.
template <typename Visit> void ForEachCode(const QString& text, Visit&& visit)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            visit(QChar::surrogateToUcs4(unit, units[++i]), false);
        } else {
            const bool lone = QChar::isSurrogate(unit);
            visit(lone ? char32_t(0xFFFD) : char32_t(unit), lone);
        }
    }
}

// Plain ASCII goes out in runs, copied straight into the buffer: nearly
// every name and value is nothing else.
void AppendAscii(std::string& out, const char16_t* units, qsizetype count)
{
    const size_t at = out.size();
    out.resize(at + size_t(count));
    char* bytes = out.data() + at;
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char(units[i]);
}

bool IsAscii(const char16_t* units, qsizetype count)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < count; ++i)
        any |= units[i];
    return any < 0x80;
}

bool IsPlainAscii(char16_t unit)
{
    return unit >= 0x20 && unit < 0x80 && unit != '<' && unit != '>' && unit != '&' && unit != '"';
}

// An element or attribute name; false (and nothing appended) when the code
// page cannot spell it, for a name cannot be written as a reference.
bool AppendName(std::string& out, const QString& name)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
    if (IsAscii(units, name.size())) {
        AppendAscii(out, units, name.size());
        return true;
    }
    const size_t at = out.size();
    bool representable = true;
    ForEachCode(name, [&](char32_t code, bool) {
        const std::optional<char> byte = Byte1251(code);
        if (byte)
            out.push_back(*byte);
        else
            representable = false;
    });
    if (!representable) out.resize(at);
    return representable;
}

// An attribute value in one pass: what XML 1.0 cannot hold even as a
// reference (control characters, lone surrogates) is dropped, so the file can
// always be read again; markup characters and the blanks a reader would fold
// into spaces are escaped; characters the code page lacks become numeric
// character references.
void AppendAttributeValue(std::string& out, const QString& value)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype size = value.size();
    qsizetype plain = 0;
    while (plain < size && IsPlainAscii(units[plain]))
        ++plain;
    AppendAscii(out, units, plain);
    if (plain == size) return;
    ForEachCode(value.sliced(plain), [&](char32_t code, bool lone) {
        switch (code) {
        case '<': out.append("&lt;"); return;
        case '>': out.append("&gt;"); return;
        case '&': out.append("&amp;"); return;
        case '"': out.append("&quot;"); return;
        case '\t': out.append("&#9;"); return;
        case '\n': out.append("&#10;"); return;
        case '\r': out.append("&#13;"); return;
        default: break;
        }
        if (lone || !IsXmlChar(code)) return;
        if (const std::optional<char> byte = Byte1251(code))
            out.push_back(*byte);
        else
            out.append("&#" + std::to_string(quint32(code)) + ';');
    });
}

// Each element on a line of its own, indented two blanks a level; an element
// without children closes itself. Written straight to bytes: the whole list
// is written after every change. False, with nothing written, for an element
// whose name the code page cannot spell.
bool WriteElement(std::string& out, const NetListElement& element, int depth)
{
    const size_t start = out.size();
    out.push_back('<');
    if (!AppendName(out, element.Name())) {
        out.resize(start);
        return false;
    }
    for (const NetListElement::Attribute& attribute : element.Attributes()) {
        const size_t at = out.size();
        out.push_back(' ');
        if (!AppendName(out, attribute.first)) {
            out.resize(at);
            continue;
        }
        out.append("=\"");
        AppendAttributeValue(out, attribute.second);
        out.push_back('"');
    }
    bool open = false;
    for (int i = 0; i < element.ChildCount(); ++i) {
        const size_t at = out.size();
        if (!open) out.push_back('>');
        out.push_back('\n');
        out.append(size_t(2 * (depth + 1)), ' ');
        if (WriteElement(out, *element.Child(i), depth + 1))
            open = true;
        else
            out.resize(at);
    }
    if (!open) {
        out.append("/>");
        return true;
    }
    out.push_back('\n');
    out.append(size_t(2 * depth), ' ');
    out.append("</");
    AppendName(out, element.Name());
    out.push_back('>');
    return true;
}

} // namespace

NetworkListDocument NetworkListDocument::CreateEmpty()
{
    NetworkListDocument document;
    document.m_root = std::make_unique<NetListElement>(QString::fromLatin1(kRootName));
    document.m_version = QStringLiteral("1.0");
    document.m_encoding = QStringLiteral("windows-1251");
    return document;
}

bool NetworkListDocument::Parse(const QByteArray& bytes, QString* error)
{
    m_root.reset();
    m_version.clear();
    m_encoding.clear();

    QXmlStreamReader reader(DecodeXmlDocument(bytes));
    reader.setNamespaceProcessing(false);
    std::unique_ptr<NetListElement> root;
    std::vector<NetListElement*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            m_version = reader.documentVersion().toString();
            m_encoding = reader.documentEncoding().toString();
            break;
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= kMaxDepth) {
                reader.skipCurrentElement();
                break;
            }
            auto element = std::make_unique<NetListElement>(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element->SetAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            if (open.empty()) {
                root = std::move(element);
                open.push_back(root.get());
            } else {
                open.push_back(open.back()->AppendChild(std::move(element)));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) open.pop_back();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || !root) {
        if (error) {
            *error = reader.hasError() ? QStringLiteral("%1 (line %2, column %3)")
                                             .arg(reader.errorString())
                                             .arg(reader.lineNumber())
                                             .arg(reader.columnNumber())
                                       : QStringLiteral("no document element");
        }
        m_version.clear();
        m_encoding.clear();
        return false;
    }
    m_root = std::move(root);
    return true;
}

bool NetworkListDocument::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_root.reset();
        if (error) *error = file.errorString();
        return false;
    }
    const auto fail = [&](const QString& reason) {
        m_root.reset();
        if (error) *error = reason;
        return false;
    };
    if (file.size() > kMaxFileBytes) return fail(TooLargeText(file.size()));
    // At most one byte more than allowed, also from a file that grows or tells no size.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    if (bytes.size() > kMaxFileBytes) return fail(TooLargeText(bytes.size()));
    return Parse(bytes, error);
}

QString NetworkListDocument::TooLargeText(qint64 size)
{
    return QStringLiteral("it is %1 bytes, more than the %2 MiB a network list may hold")
        .arg(size)
        .arg(kMaxFileBytes / (1024 * 1024));
}

QByteArray NetworkListDocument::ToBytes() const
{
    std::string bytes(kDeclaration);
    bytes.reserve(64 * 1024);
    bytes.push_back('\n');
    if (m_root) {
        WriteElement(bytes, *m_root, 0);
        bytes.push_back('\n');
    }
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool NetworkListDocument::Save(const QString& path, QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString reason;
    if (!WriteFileAtomically(path, ToBytes(), &reason)) return fail(reason);
    return true;
}

} // namespace quillon
