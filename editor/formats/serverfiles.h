#pragma once

#include "db/veldtandb.h"
#include "formats/formatprogress.h"
#include "formats/ircurllist.h"
#include "formats/xmlserverfile.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace quillon::veldtan {

// What a file is, told by its name as the open and save dialogs tell it.
enum class ServerFileKind { ClientXml, Bottler, Dump, LinkList, Unknown };
ServerFileKind KindOfFileName(const QString& path);

// The dialogs' filters and default names.
namespace FileDialogTexts {
inline constexpr const char* kSaveFilters =
    "quillon server file (tarvik.xml)|tarvik.xml|quillon beta server file (tarvik.xml)|tarvik.xml|"
    "bottler server file (servers.ini)|servers.ini";
inline constexpr const char* kXmlDefaultName = "tarvik.xml";
inline constexpr const char* kBottlerDefaultName = "servers.ini";
inline constexpr const char* kDumpFilter = "veldtan dumped database (*.vdd)|*.vdd";
inline constexpr const char* kDumpDefaultName = "database.vdd";
inline constexpr const char* kLinkListFilter = "irc url list (*.txt)|*.txt|all files (*.*)|*.*";
inline constexpr const char* kLinkListDefaultName = "irc url list.txt";
inline constexpr const char* kCaptionPrefix = "Veldtan2 beta 0.93 - ";
} // namespace FileDialogTexts

// The editor's file commands on its database: open and append, save and
// save as, the dump and the link lists. It keeps the mode (XML or Bottler,
// from the last file opened), the current file and the modified mark.
//
// A file that cannot be read leaves the database as it was (appending adds
// nothing, opening replaces nothing), so a wrong pick in a dialog loses no
// work. Every file is written atomically, and the modified mark is cleared
// only when the file was written whole. Files above kMaxFileBytes are refused.
class ServerFiles
{
public:
    enum class Mode { None, Xml, Bottler };

    struct Outcome
    {
        bool Ok = true;
        QString Message; // the message box's text, "" when none
        QString Title;   // "Error" or "Information"
        int Count = 0;   // networks read, links imported
    };

    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;

    ServerFiles(TVeldtanDB& db, QString passphrase);

    // "&new": an empty database of the chosen kind, no file yet.
    void New(Mode mode);
    // "&close": an empty database, no file and no mode.
    void Close();
    // The reader by the lower-cased extension: ".xml" or ".ini".
    Outcome Open(const QString& path, bool append, const FormatProgress& progress = {});
    // "&save": the mode's form to the current file; without one it says so.
    Outcome Save();
    // "s&ave as...": the form follows the file name (".ini": Bottler, else the client's XML in `form`).
    Outcome SaveAs(const QString& path, XmlServerFile::Form form = XmlServerFile::Form::Current);
    Outcome DumpDatabase(const QString& path);
    Outcome CreateLinkList(const QString& path);
    Outcome ImportLinkList(const QString& path, IrcUrlList& links, const FormatProgress& progress = {});
    Outcome ExportLinkList(const QString& path, const IrcUrlList& links);

    Mode CurrentMode() const { return m_mode; }
    QString CurrentPath() const { return m_path; }
    QString Caption() const;
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    // The time written into generated files' headers; the clock by default.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The bytes of a file no larger than kMaxFileBytes; on failure *error says why.
    static bool ReadLimited(const QString& path, QByteArray* bytes, QString* error);

private:
    Outcome Write(const QString& path, const QByteArray& bytes);

    TVeldtanDB& m_db;
    QString m_passphrase;
    Mode m_mode = Mode::None;
    XmlServerFile::Form m_form = XmlServerFile::Form::Current;
    QString m_path;
    bool m_modified = false;
    std::function<QDateTime()> m_clock;
};

} // namespace quillon::veldtan
