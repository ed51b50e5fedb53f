#include "queue/offeredfilename.h"

#include <QDir>

namespace quillon {

namespace {

// Linux takes names of up to 255 bytes.
constexpr qsizetype kMaxNameBytes = 255;
// An extension longer than this is part of the name, not worth keeping whole.
constexpr qsizetype kMaxExtensionBytes = 32;

// UTF-8 bytes of the code point starting at i, and its length in UTF-16 units.
qsizetype Utf8Bytes(const QString& text, qsizetype i, qsizetype* units)
{
    const char16_t c = text.at(i).unicode();
    *units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    return 3;
}

qsizetype Utf8Size(const QString& text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        bytes += Utf8Bytes(text, i, &units);
        i += units;
    }
    return bytes;
}

// The longest start of text that fits into maxBytes, never splitting a pair.
QString CutToBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        const qsizetype b = Utf8Bytes(text, i, &units);
        if (bytes + b > maxBytes) break;
        bytes += b;
        i += units;
    }
    return text.left(i);
}

// NUL and unpaired surrogates (which no file system encoding keeps) become "_".
QString ReplaceUnstorable(QString name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0 || c.isSurrogate()) name[i] = QLatin1Char('_');
    }
    return name;
}

// One path component: never empty or a link to the folder itself or its
// parent, and short enough for the file system, keeping a short extension.
QString SafeComponent(QString name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    if (Utf8Size(name) <= kMaxNameBytes) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString extension = name.mid(dot);
        const qsizetype extensionBytes = Utf8Size(extension);
        if (extensionBytes <= kMaxExtensionBytes)
            return CutToBytes(name.left(dot), kMaxNameBytes - extensionBytes) + extension;
    }
    return CutToBytes(name, kMaxNameBytes);
}

// The extension with its dot, as the last dot of the name starts it.
QString Extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

QString FixFileName(const QString& packDescription, const QString& offeredName)
{
    QString name = offeredName;
    if (name.startsWith(QLatin1Char('"'))) name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"'))) name.chop(1);

    qsizetype cut = -1;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = std::max(cut, name.lastIndexOf(separator));
    if (cut >= 0) name = name.mid(cut + 1);

    // Such names say nothing about the file (temporary or made-up names of
    // the bot), so the pack's own description names it.
    if (name.startsWith(QLatin1String("temp")) || name.size() <= 3)
        name = packDescription + QLatin1Char('.') + Extension(name);

    for (QChar& c : name) {
        switch (c.unicode()) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return SafeComponent(ReplaceUnstorable(name));
}

QString BotFolderName(const QString& nick)
{
    QString name = nick;
    name.remove(QLatin1Char('\\'));
    name.remove(QLatin1Char('/'));
    name.remove(QChar(0));
    return SafeComponent(ReplaceUnstorable(name));
}

QString PathInFolder(const QString& folder, const QString& relative)
{
    if (folder.isEmpty() || relative.isEmpty()) return QString();
    const QString base = QDir::cleanPath(folder);
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!joined.startsWith(prefix) || joined.size() == prefix.size()) return QString();
    return joined;
}

} // namespace quillon
