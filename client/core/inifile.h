#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillon {

// A plain INI file that people can edit by hand and that old key=value
// settings files read unchanged: [section] headers, one key=value a line,
// values taken as they stand (no quoting, escaping or percent-encoding; only
// the blanks around the key and the value are dropped, as the Windows INI
// layer does). Section and key names compare case-insensitively. The file's
// lines, comments (";" or "#"), order and unknown keys survive a save; a
// written key replaces its value in place or is appended to its section,
// which is created at the end when missing. Lines are read as UTF-8 when
// valid, else Windows-1252, with LF or CR LF endings; the file is written as
// UTF-8 with LF endings, atomically.
class IniFile
{
public:
    // A settings file holds a few KiB; anything near this size is no
    // settings file, and reading it whole would take memory for nothing.
    static constexpr qint64 kMaxFileBytes = qint64(4) * 1024 * 1024;

    // Reads the file. A missing file is an empty one; a file that exists but
    // cannot be read, or is larger than kMaxFileBytes, gives false with the
    // reason, and leaves an empty file that refuses to be saved over it.
    bool Load(const QString& path, QString* error = nullptr);
    // Writes the whole file to the path of the last Load, replacing the old
    // file only when the new one has been written completely.
    bool Save(QString* error = nullptr) const;

    QString Path() const { return m_path; }
    // The text Save writes.
    QString Text() const;

    // The value of the first such key, or nothing when the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Line breaks in the value become blanks: a value is one line.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Removes every line of the key in that section; true when there was one.
    bool DeleteKey(const QString& section, const QString& key);
    // The keys of the section in file order, each once, spelled as in the file.
    QStringList Keys(const QString& section) const;
    QStringList Sections() const;

private:
    struct Line
    {
        QString text;    // the line as it is written out
        QString section; // the section the line sits in ("" before the first header)
        bool header = false;
        bool entry = false;
        QString key;
        QString value;
    };

    static Line ParseLine(const QString& text, const QString& section);
    int FindEntry(const QString& section, const QString& key) const;

    QString m_path;
    QList<Line> m_lines;
    bool m_unreadable = false;
};

} // namespace quillon
