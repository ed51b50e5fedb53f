#pragma once

#include "netlist/netlistelement.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace quillon {

// The network list file as a document: the XML declaration, the document
// element and the elements under it. Parsing takes any well-formed file in
// the code page its declaration names (a file that names none is UTF-8 when
// it is valid UTF-8, else Windows-1251) and keeps the declared version and
// encoding, which tell an old file from a current one. Writing always gives
// the current form: declaration version 1.0 with windows-1251, two blanks of
// indentation a level, LF line ends, real Windows-1251 bytes, characters
// that code page lacks as character references. Saving replaces the file
// only when the new one was written completely.
class NetworkListDocument
{
public:
    static constexpr const char* kRootName = "root";

    NetworkListDocument() = default;
    NetworkListDocument(NetworkListDocument&&) = default;
    NetworkListDocument& operator=(NetworkListDocument&&) = default;

    // A document holding the current declaration and an empty "root".
    static NetworkListDocument CreateEmpty();

    // Replaces the content with the parsed file. On failure the document is
    // left empty (no root) and *error tells what and where.
    bool Parse(const QByteArray& bytes, QString* error = nullptr);
    // A file larger than kMaxFileBytes is not read.
    bool Load(const QString& path, QString* error = nullptr);
    // The reason given for a file of that many bytes.
    static QString TooLargeText(qint64 size);

    QByteArray ToBytes() const;
    bool Save(const QString& path, QString* error = nullptr) const;

    // The document element, or null for a document without one.
    NetListElement* Root() const { return m_root.get(); }

    // As declared by the parsed file; "" when the declaration or the
    // attribute was missing.
    QString DeclaredVersion() const { return m_version; }
    QString DeclaredEncoding() const { return m_encoding; }

    // Elements deeper than this are not kept: the format uses three levels.
    static constexpr int kMaxDepth = 32;
    // Lists of thousands of networks take a few MiB: a larger file is no
    // network list, and parsing it would take memory for nothing.
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;

private:
    std::unique_ptr<NetListElement> m_root;
    QString m_version;
    QString m_encoding;
};

} // namespace quillon
