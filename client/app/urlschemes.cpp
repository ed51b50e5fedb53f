/*
 * Builds a desktop entry that runs this program with the clicked link, writes it only when the
 * file's text differs, and starts xdg-mime to make that entry the default handler for both
 * schemes. DesktopEntry produces the bytes, DesktopFilePath gives the location, and Register ties
 * them together.
 */
#include "app/urlschemes.h"

#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace quillon {

namespace {

// A quoted argument of a desktop entry's Exec key: inside the quotes ", `,
// $ and \ take a backslash; the key's own string escaping then doubles each
// backslash.
QString ExecQuoted(const QString& argument)
{
    // Worked example: a"b\c is escaped to a\"b\\c, then each backslash is doubled to give
    // a\\"b\\\\c, which is returned inside quotes.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray UrlSchemes::DesktopEntry(const QString& programPath)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quillon\n"
                                  "Comment=Opens irc:// and xdcc:// links in Quillon\n"
                                  "Icon=quillon\n"
                                  "NoDisplay=true\n"
                                  "Terminal=false\n");
    // Line breaks would start new keys.
    QString program = programPath;
    program.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    text += QStringLiteral("Exec=%1 -irchyperlink %u\n").arg(ExecQuoted(program));
    // Both MIME types end in ';', as a list value in a desktop entry requires.
    text += QStringLiteral("MimeType=%1;%2;\n").arg(QLatin1String(kSchemes[0]), QLatin1String(kSchemes[1]));
    return text.toUtf8();
}

QString UrlSchemes::DesktopFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QLatin1Char('/') +
           QLatin1String(kDesktopFileName);
}

QProcess* UrlSchemes::Register(const QString& programPath, QObject* parent, QString* error)
{
    const QString path = DesktopFilePath();
    const QByteArray entry = DesktopEntry(programPath);
    QFile old(path);
    // Reads one byte more than the entry so that a longer file starting with the same text counts
    // as different. For example, with a 300-byte entry and a 310-byte file, 301 bytes are read and
    // the comparison fails, so the file is rewritten.
    const bool same = old.open(QIODevice::ReadOnly) && old.read(entry.size() + 1) == entry;
    old.close();
    if (!same) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !WriteFileAtomically(path, entry, error)) {
            // A reason is only filled in when none was set, so a message from WriteFileAtomically
            // is kept.
            if (error && error->isEmpty()) *error = QStringLiteral("cannot make the folder of ") + path;
            return nullptr;
        }
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        if (error) *error = QStringLiteral("xdg-mime is not installed");
        return nullptr;
    }
    auto* process = new QProcess(parent);
    // A process that fails to start never emits finished, so the errorOccurred handler must delete
    // it in that case. Other errors are still followed by finished.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError failure) {
        if (failure == QProcess::FailedToStart) process->deleteLater();
    });
    // The output is discarded so xdg-mime's messages are not gathered in the process's buffers
    // where nobody reads them.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(xdgMime, {QStringLiteral("default"), QLatin1String(kDesktopFileName),
                             QLatin1String(kSchemes[0]), QLatin1String(kSchemes[1])});
    return process;
}

} // namespace quillon
