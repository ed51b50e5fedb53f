/*
 * Keeps an INI file as a list of parsed lines, so load and save round-trip everything that was not
 * touched. Load splits the bytes into lines, decodes each one and parses it with the current
 * section carried forward. Reads and writes then search that list by case-insensitive section and
 * key. Save joins each line's text with LF and writes the result atomically. A failed read marks
 * the object unreadable, and Save refuses it, so an unreadable file is never replaced by an empty
 * one.
 */
#include "core/inifile.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillon {

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::Load(const QString& path, QString* error)
{
    m_path = path;
    m_lines.clear();
    m_unreadable = false;

    const QFileInfo info(path);
    // A dangling symlink does not exist but is still opened. Its failure is therefore reported and
    // blocks saving, rather than passing as an empty file.
    if (!info.exists() && !info.isSymLink()) return true;

    QFile file(path);
    QString reason;
    QByteArray bytes;
    const auto tooLarge = [](qint64 size) {
        return QStringLiteral("it is %1 bytes, more than the %2 MiB a settings file may hold")
            .arg(size)
            .arg(kMaxFileBytes / (1024 * 1024));
    };
    if (info.isDir())
        reason = QStringLiteral("it is a folder");
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (file.size() > kMaxFileBytes)
        reason = tooLarge(file.size());
    else {
        // At most one byte more than allowed, also from a file that grows or
        // tells no size.
        bytes = file.read(kMaxFileBytes + 1);
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (bytes.size() > kMaxFileBytes)
            reason = tooLarge(bytes.size());
    }
    if (!reason.isEmpty()) {
        m_unreadable = true;
        if (error) *error = QStringLiteral("Can't read %1: %2.").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }

    // One trailing newline is chopped so split adds no empty last line. "a=1\n" gives one line;
    // "a=1\n\n" gives "a=1" and "", which Text writes back unchanged.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.isEmpty()) return true;

    // Each line on its own: a hand edit in another code page spoils only its line.
    QString section;
    // Split on LF only; a leftover CR is stripped per line, so LF and CR LF files read alike.
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r')) raw.chop(1);
        Line line = ParseLine(DecodeIrcLine(raw), section);
        // Only a real header moves the section. A line like "[abc" without "]" stays a plain line
        // inside the current section.
        if (line.header) section = line.section;
        m_lines.append(std::move(line));
    }
    return true;
}

bool IniFile::Save(QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Can't write %1: %2.").arg(QDir::toNativeSeparators(m_path), reason);
        return false;
    };
    // An object that was never loaded has no path to write to.
    if (m_path.isEmpty()) return fail(QStringLiteral("no file name"));
    if (m_unreadable)
        return fail(QStringLiteral("the file could not be read, so saving would lose what it holds"));

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString reason;
    if (!WriteFileAtomically(m_path, Text().toUtf8(), &reason)) return fail(reason);
    return true;
}

QString IniFile::Text() const
{
    QString text;
    // Every line ends with LF, which Load's chop of one final newline undoes on the next read.
    for (const Line& line : m_lines) {
        text += line.text;
        text += QLatin1Char('\n');
    }
    return text;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const
{
    const int index = FindEntry(section, key);
    if (index < 0) return std::nullopt;
    return m_lines[index].value;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Value(section, key).value_or(defaultValue);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString name = key.trimmed();
    // Names that would read back as something else are refused. An "=" would split the key, "["
    // would start a header, ";" or "#" a comment, and line breaks a new line.
    if (section.trimmed().isEmpty() || name.isEmpty() || name.contains(QLatin1Char('=')) ||
        name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')) ||
        name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';')) ||
        name.startsWith(QLatin1Char('#'))) {
        Trace(QStringLiteral("[IniFile.WriteString] -> bad key [%1] %2").arg(section, key));
        return;
    }
    QString oneLine = value;
    // CR LF is replaced first, so one break becomes one blank rather than two.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));

    const int found = FindEntry(section, name);
    if (found >= 0) {
        Line& line = m_lines[found];
        // The key keeps the spelling it has in the file.
        line.value = oneLine.trimmed();
        // The original line's indentation and blanks around "=" are lost. For example "  Nick = a"
        // becomes "Nick=b", while the value written keeps its own blanks.
        line.text = line.key + QLatin1Char('=') + oneLine;
        return;
    }

    // After the last key of the section, so blank lines and comments that
    // lead into the next section stay with it.
    int insertAt = -1;
    QString sectionName;
    // The insertion point ends up just after the last header or entry of the section anywhere in
    // the file. With "[A]", "x=1", "", "[B]" a new A key goes in at index 2, before the blank
    // line.
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if ((line.header || line.entry) && SameName(line.section, section)) {
            insertAt = i + 1;
            sectionName = line.section;
        }
    }
    if (insertAt < 0) {
        // A blank separator is added only when the file's last line is not already blank.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(ParseLine(QString(), m_lines.last().section));
        sectionName = section.trimmed();
        m_lines.append(ParseLine(QLatin1Char('[') + sectionName + QLatin1Char(']'), sectionName));
        insertAt = m_lines.size();
    }
    m_lines.insert(insertAt, ParseLine(name + QLatin1Char('=') + oneLine, sectionName));
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    const QString name = key.trimmed();
    const qsizetype before = m_lines.size();
    // Every duplicate of the key goes; comments and blank lines in the section stay.
    m_lines.removeIf([&](const Line& line) {
        return line.entry && SameName(line.section, section) && SameName(line.key, name);
    });
    return m_lines.size() != before;
}

QStringList IniFile::Keys(const QString& section) const
{
    QStringList keys;
    for (const Line& line : m_lines) {
        // Duplicates compare case-insensitively, and the first spelling in the file is the one
        // listed.
        if (line.entry && SameName(line.section, section) && !keys.contains(line.key, Qt::CaseInsensitive))
            keys.append(line.key);
    }
    return keys;
}

QStringList IniFile::Sections() const
{
    QStringList sections;
    for (const Line& line : m_lines) {
        if (line.header && !sections.contains(line.section, Qt::CaseInsensitive))
            sections.append(line.section);
    }
    return sections;
}

IniFile::Line IniFile::ParseLine(const QString& text, const QString& section)
{
    Line line;
    line.text = text;
    line.section = section;
    QString trimmed = text.trimmed();
    // Byte-order marks left over from editors that add one per save mean nothing.
    while (trimmed.startsWith(QChar(0xFEFF)))
        trimmed = trimmed.mid(1).trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return line;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.header = true;
            // Blanks inside the brackets are trimmed, so "[ Main ]" names section "Main".
            line.section = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // Lines with no "=", or starting with "=", stay plain text lines with no key.
    if (equals <= 0) return line;
    line.key = trimmed.left(equals).trimmed();
    line.value = trimmed.mid(equals + 1).trimmed();
    line.entry = !line.key.isEmpty();
    return line;
}

int IniFile::FindEntry(const QString& section, const QString& key) const
{
    const QString name = key.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // The first match wins, so Value reads and WriteString updates only the first of duplicate
        // keys.
        if (line.entry && SameName(line.section, section) && SameName(line.key, name)) return i;
    }
    return -1;
}

} // namespace quillon
