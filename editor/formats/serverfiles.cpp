/*
 * Carries out the editor's file commands on one shared database: the file's extension picks the
 * reader or writer, every read goes through a size-capped loader, and every write goes through
 * WriteFileAtomically. Open reads into a separate database and moves the items across only once
 * the read has succeeded. Save and SaveAs keep m_path, m_mode, m_form and m_modified in step, and
 * Save needs an earlier Open or SaveAs to have set a path. Problems come back as an Outcome
 * carrying a message box text and title; nothing throws.
 */
#include "formats/serverfiles.h"

#include "core/atomicfile.h"
#include "formats/bottlerfile.h"
#include "formats/databasedump.h"

#include <QFile>
#include <QFileInfo>

namespace quillon::veldtan {

namespace {

ServerFiles::Outcome Failure(const QString& message)
{
    return {false, message, QStringLiteral("Error"), 0};
}

// Ok is false here as well, so a caller that tests Ok treats a notice such as "database empty!" as
// a command that did nothing.
ServerFiles::Outcome Information(const QString& message)
{
    return {false, message, QStringLiteral("Information"), 0};
}

QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Only the file name goes into the text, not the folder: "/home/a/servers.ini" with no reason
// gives "error reading servers.ini!".
QString ReadingError(const QString& path, const QString& reason = {})
{
    QString text = QStringLiteral("error reading ") + FileName(path) + u'!';
    if (!reason.isEmpty()) text += u' ' + reason;
    return text;
}

// Moves every item of `from` to the end of `to`.
void MoveItems(TVeldtanDB& from, TVeldtanDB& to)
{
    // Each item's contents are move-constructed into a fresh heap item. `from` is then cleared of
    // its emptied shells before the items are appended to `to` in their original order.
    std::vector<std::unique_ptr<TDBItem>> items;
    for (int i = 0; i < from.Count(); ++i) {
        auto copy = std::make_unique<TDBItem>(std::move(*from.ItemAt(i)));
        items.push_back(std::move(copy));
    }
    from.Clear();
    for (auto& item : items)
        to.Append(std::move(item));
}

} // namespace

ServerFileKind KindOfFileName(const QString& path)
{
    // Only the last suffix counts, in any case: "TARVIK.XML" is ClientXml and "list.old.txt" is
    // LinkList.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml")) return ServerFileKind::ClientXml;
    if (suffix == QLatin1String("ini")) return ServerFileKind::Bottler;
    if (suffix == QLatin1String("vdd")) return ServerFileKind::Dump;
    if (suffix == QLatin1String("txt")) return ServerFileKind::LinkList;
    return ServerFileKind::Unknown;
}

// The default clock gives local time; SetClock can replace it so that generated headers carry a
// fixed time.
ServerFiles::ServerFiles(TVeldtanDB& db, QString passphrase)
    : m_db(db)
    , m_passphrase(std::move(passphrase))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

bool ServerFiles::ReadLimited(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const auto tooLarge = [&](qint64 size) {
        *error = QStringLiteral("it is %1 bytes, more than the %2 MiB a server file may hold")
                     .arg(size)
                     .arg(kMaxFileBytes / (1024 * 1024));
        return false;
    };
    // This early check uses the size the file reports, so an oversized regular file is refused
    // before any of it is read.
    if (file.size() > kMaxFileBytes) return tooLarge(file.size());
    // At most one byte more than allowed, also from a file that grows or tells no size.
    *bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (bytes->size() > kMaxFileBytes) return tooLarge(bytes->size());
    return true;
}

ServerFiles::Outcome ServerFiles::Open(const QString& path, bool append, const FormatProgress& progress)
{
    const ServerFileKind kind = KindOfFileName(path);
    // Dumps and link lists cannot be opened. Unlike ReadingError, this message shows the full
    // path.
    if (kind != ServerFileKind::ClientXml && kind != ServerFileKind::Bottler)
        return Failure(QStringLiteral("error opening ") + path + QStringLiteral(" - wrong format!"));
    QByteArray bytes;
    QString reason;
    if (!ReadLimited(path, &bytes, &reason)) return Failure(ReadingError(path, reason));

    // Reading into a separate database lets a failed Bottler read return before m_db is cleared.
    // XmlServerFile::Read reports no failure, so any XML file that can be read opens, even with
    // zero networks.
    TVeldtanDB read;
    int count = 0;
    if (kind == ServerFileKind::ClientXml) {
        count = XmlServerFile::Read(bytes, read, m_passphrase, progress);
    } else if (!BottlerFile::Read(bytes, read, &count, progress)) {
        return Failure(ReadingError(path));
    }
    // Without append, the database is cleared only now, after the new items are safely in `read`.
    if (!append) m_db.Clear();
    MoveItems(read, m_db);
    m_mode = kind == ServerFileKind::ClientXml ? Mode::Xml : Mode::Bottler;
    // The form resets to Current, so a later Save of an opened XML file writes the Current form
    // whatever form the file had.
    m_form = XmlServerFile::Form::Current;
    m_path = path;
    // After an append the file on disk lacks what was there before.
    m_modified = append;
    // A default Outcome has Ok true and an empty Message, so no message box is shown.
    Outcome outcome;
    outcome.Count = count;
    return outcome;
}

void ServerFiles::New(Mode mode)
{
    m_db.Clear();
    m_mode = mode;
    m_form = XmlServerFile::Form::Current;
    m_path.clear();
    m_modified = false;
}

void ServerFiles::Close()
{
    New(Mode::None);
}

QString ServerFiles::Caption() const
{
    // With no current file the caption is the prefix alone.
    return QString::fromLatin1(FileDialogTexts::kCaptionPrefix) + m_path;
}

ServerFiles::Outcome ServerFiles::Write(const QString& path, const QByteArray& bytes)
{
    QString reason;
    // On failure the database and the modified mark are left as they were; the caller only gets
    // the message.
    if (!WriteFileAtomically(path, bytes, &reason))
        return Failure(QStringLiteral("error writing ") + FileName(path) + QStringLiteral("! ") + reason);
    return {};
}

ServerFiles::Outcome ServerFiles::Save()
{
    // New(Mode::Xml) sets a mode but no path, so a Save right after New fails and the caller must
    // use SaveAs.
    if (m_path.isEmpty() || m_mode == Mode::None) return Failure(QStringLiteral("no file to save to!"));
    // Only the Bottler form stamps the clock's time; the XML form uses the m_form set by Open, New
    // or SaveAs.
    const Outcome outcome = m_mode == Mode::Bottler
                                ? Write(m_path, BottlerFile::Write(m_db, m_clock()))
                                : Write(m_path, XmlServerFile::Write(m_db, m_form, m_passphrase));
    if (outcome.Ok) m_modified = false;
    return outcome;
}

ServerFiles::Outcome ServerFiles::SaveAs(const QString& path, XmlServerFile::Form form)
{
    const ServerFileKind kind = KindOfFileName(path);
    // Every extension except ".ini" is saved as XML, including ".txt" or none.
    const Mode mode = kind == ServerFileKind::Bottler ? Mode::Bottler : Mode::Xml;
    const Outcome outcome = mode == Mode::Bottler ? Write(path, BottlerFile::Write(m_db, m_clock()))
                                                  : Write(path, XmlServerFile::Write(m_db, form, m_passphrase));
    // State changes only on success, so after a failed Save As the old file stays current and the
    // modified mark stays set.
    if (outcome.Ok) {
        m_path = path;
        m_mode = mode;
        m_form = form;
        m_modified = false;
    }
    return outcome;
}

ServerFiles::Outcome ServerFiles::DumpDatabase(const QString& path)
{
    // An empty database writes no file and gives a notice with Ok false.
    if (m_db.Count() == 0) return Information(QStringLiteral("database empty!"));
    // The namespace qualifier is needed because this member's own name hides the free function.
    return Write(path, veldtan::DumpDatabase(m_db, m_clock(), m_passphrase));
}

ServerFiles::Outcome ServerFiles::CreateLinkList(const QString& path)
{
    if (m_db.Count() == 0) return Information(QStringLiteral("no networks and channels to create irc url list!"));
    return Write(path, CreateIrcUrlList(m_db));
}

ServerFiles::Outcome ServerFiles::ImportLinkList(const QString& path, IrcUrlList& links,
                                                 const FormatProgress& progress)
{
    QByteArray bytes;
    QString reason;
    if (!ReadLimited(path, &bytes, &reason)) return Failure(ReadingError(path, reason));
    Outcome outcome;
    // Count is the number of links newly added, while the message gives the list's total. For
    // example, a list of 10 links with 5 new ones from the file gives Count 5 and "15 channels
    // found!".
    outcome.Count = links.Import(bytes, progress);
    outcome.Message = QStringLiteral("all done!\r\n%1 channels found!").arg(links.Count());
    // Ok stays true here, but Message is set, so the caller shows an information box on success.
    outcome.Title = QStringLiteral("Information");
    return outcome;
}

ServerFiles::Outcome ServerFiles::ExportLinkList(const QString& path, const IrcUrlList& links)
{
    return Write(path, links.Export());
}

} // namespace quillon::veldtan
