#include "netlist/networklistdocument.h"

#include "common/codepage.h"
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>
#include <vector>

namespace quillon {

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Drops what XML 1.0 cannot hold even as a reference (control characters,
// lone surrogates), so the file written can always be read again.
QString XmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe.append(c);
            safe.append(text[++i]);
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            safe.append(c);
        }
    }
    return safe;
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

bool Representable1251(const QString& text)
{
    for (const char32_t code : text.toUcs4()) {
        if (!Byte1251(code)) return false;
    }
    return true;
}

// Windows-1251 bytes of the markup; characters the code page lacks become
// numeric character references (they occur only in attribute values).
QByteArray EncodeWithReferences(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        if (const std::optional<char> byte = Byte1251(code))
            out.append(*byte);
        else
            out.append("&#" + QByteArray::number(quint32(code)) + ';');
    }
    return out;
}

void WriteElement(QXmlStreamWriter& writer, const NetListElement& element)
{
    writer.writeStartElement(element.Name());
    for (const NetListElement::Attribute& attribute : element.Attributes()) {
        if (Representable1251(attribute.first))
            writer.writeAttribute(attribute.first, XmlSafe(attribute.second));
    }
    for (int i = 0; i < element.ChildCount(); ++i) {
        const NetListElement* child = element.Child(i);
        // A name the code page cannot spell cannot be written as a name.
        if (Representable1251(child->Name())) WriteElement(writer, *child);
    }
    writer.writeEndElement();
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
    QString markup;
    if (m_root) {
        QXmlStreamWriter writer(&markup);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(2);
        WriteElement(writer, *m_root);
        writer.writeEndDocument();
    }
    // The writer starts the first element on a line of its own and ends the
    // last one with a line end.
    if (!markup.startsWith(QLatin1Char('\n'))) markup.prepend(QLatin1Char('\n'));
    return QByteArray(kDeclaration) + EncodeWithReferences(markup);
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
