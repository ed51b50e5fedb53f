/*
 * Reads and writes Bottler server lists against the editor's network list. Read checks the first
 * line, then cuts the remaining lines into sections at each line starting with "[", and gives each
 * header and body to ReadSection, which picks the values out by their leading words. Only sections
 * that yield channels are appended. Write emits a fixed header and one section per named item,
 * filling empty options with defaults so the file reads back.
 */
#include "formats/bottlerfile.h"

#include "formats/textlines.h"

#include <optional>

namespace quillon::veldtan {

namespace {

bool StartsWithWord(const QString& line, QLatin1String word)
{
    // This is a case-insensitive prefix test. Words that need a separating blank carry it
    // themselves, so "server " does not match "servers".
    return line.startsWith(word, Qt::CaseInsensitive);
}

bool IsOptionLine(const QString& line)
{
    // dccallow needs its trailing blank, while the other three words match as bare prefixes.
    return StartsWithWord(line, QLatin1String("dccallow ")) || StartsWithWord(line, QLatin1String("passive")) ||
           StartsWithWord(line, QLatin1String("reconnect")) || StartsWithWord(line, QLatin1String("disabled"));
}

// The text of a "word value" line after the word, or nothing when no line of
// the section has that word.
std::optional<QString> ValueOf(const QStringList& section, QLatin1String word)
{
    // The first matching line wins; later lines with the same word are ignored.
    for (const QString& line : section) {
        if (StartsWithWord(line, word)) return line.mid(word.size()).trimmed();
    }
    return std::nullopt;
}

std::unique_ptr<TDBItem> ReadSection(const QString& header, const QStringList& section)
{
    auto item = TVeldtanDB::NewItem();
    // Drops the first and last character, so "[Home]" gives "Home". A header shorter than two
    // characters gives an empty name.
    item->Name = header.size() >= 2 ? header.mid(1, header.size() - 2) : QString();
    item->Server = ValueOf(section, QLatin1String("server ")).value_or(QString());
    item->Port = ValueOf(section, QLatin1String("port ")).value_or(QString());
    for (const QString& line : section) {
        // Only lines before the first option line count as channel lines; a channel line after one
        // is ignored.
        if (IsOptionLine(line)) break;
        if (!StartsWithWord(line, QLatin1String("channel "))) continue;
        // mid(8) skips "channel ". The name runs to the first blank and the trimmed rest is the
        // key, so "channel #ops secret" gives "#ops" with the key "secret".
        const QString rest = line.mid(8).trimmed();
        const qsizetype blank = rest.indexOf(u' ');
        const QString name = blank < 0 ? rest : rest.left(blank);
        const QString key = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        TVeldtanDB::AddChannel(name, key, *item, QStringLiteral("true"));
    }
    // Keeps at most the first five characters, trimmed and lower-cased: "TRUE" becomes "true" and
    // "False" becomes "false".
    if (const auto dccAllow = ValueOf(section, QLatin1String("dccallow ")))
        item->DccAllow = dccAllow->left(5).trimmed().toLower();
    if (const auto reconnect = ValueOf(section, QLatin1String("reconnect"))) item->Reconnect = *reconnect;
    if (const auto passive = ValueOf(section, QLatin1String("passive"))) item->Passive = *passive;
    // Only an exact "true" disables the network. Any other value, "TRUE" included, sets
    // AutoConnect to "true".
    if (const auto disabled = ValueOf(section, QLatin1String("disabled")))
        item->AutoConnect = *disabled == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true");
    return item;
}

} // namespace

bool BottlerFile::Read(const QByteArray& bytes, TVeldtanDB& db, int* added, const FormatProgress& progress)
{
    const QStringList lines = TextFileLines(bytes);
    if (lines.isEmpty() || !lines.first().toLower().contains(QLatin1String("bottler"))) return false;
    int count = 0;
    const qsizetype total = lines.size();
    qsizetype i = 1;
    while (i < total) {
        // Lines before the first header are skipped but still reported as progress.
        if (!lines[i].startsWith(u'[')) {
            ReportProgress(progress, ++i, total);
            continue;
        }
        const QString header = lines[i];
        QStringList section;
        // The inner loop stops on the next header without consuming it, so the outer loop starts
        // the next section there.
        for (++i; i < total && !lines[i].startsWith(u'['); ++i) {
            section.append(lines[i]);
            ReportProgress(progress, i + 1, total);
        }
        std::unique_ptr<TDBItem> item = ReadSection(header, section);
        // An item without channels is dropped here, so *added counts only the appended sections.
        if (item->ChannelCount() > 0) {
            db.Append(std::move(item));
            ++count;
        }
    }
    if (added) *added = count;
    return true;
}

QByteArray BottlerFile::Write(const TVeldtanDB& db, const QDateTime& generated)
{
    QStringList lines{QStringLiteral("#Bottler Servers File"),
                      QStringLiteral("#generated ") + generated.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                      QStringLiteral("#created with Veldtan2 beta 0.93"), QString()};
    bool first = true;
    const auto orDefault = [](const QString& value, const char* fallback) {
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    for (int i = 0; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        // Items with a blank name are skipped. `first` keeps the separating blank line off only
        // the first section actually written.
        if (item.Name.trimmed().isEmpty()) continue;
        if (!first) lines.append(QString());
        first = false;
        lines.append(u'[' + item.Name + u']');
        lines.append(QStringLiteral("server ") + item.Server);
        // Empty options get defaults here and below, so a list read from another format still
        // gives every option line a value.
        lines.append(QStringLiteral("port ") + orDefault(item.Port, "6667"));
        // The key always follows a blank, even when it is empty; Read trims the blank away again.
        for (const TItemChannel& channel : item.Channels)
            lines.append(QStringLiteral("channel ") + channel.Name + u' ' + channel.Key);
        lines.append(QStringLiteral("dccallow ") + orDefault(item.DccAllow, "false"));
        lines.append(QStringLiteral("reconnect ") + orDefault(item.Reconnect, "true"));
        lines.append(QStringLiteral("passive ") + orDefault(item.Passive, "true"));
        // An empty AutoConnect counts as enabled. Any value other than "true", blanks aside,
        // writes "disabled true", which Read turns back into "false".
        const bool enabled = item.AutoConnect.isEmpty() || item.AutoConnect.trimmed() == QLatin1String("true");
        lines.append(enabled ? QStringLiteral("disabled false") : QStringLiteral("disabled true"));
    }
    return TextFileBytes(lines);
}

} // namespace quillon::veldtan
