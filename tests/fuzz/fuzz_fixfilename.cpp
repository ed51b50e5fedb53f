// File names and bot nicks come from strangers and become paths below the
// download folder. For any description, offered name and nick: the path built
// from them lies inside the folder, exactly two levels down (bot folder, then
// file), and each component is a single name the file system takes.

#include "fuzzcheck.h"
#include "queue/offeredfilename.h"

#include <QDir>
#include <QList>
#include <QString>
#include <cstring>

using namespace quillon;

namespace {

// The input holds the three texts separated by 0xFF bytes; the first byte
// chooses UTF-8 or raw UTF-16 (unpaired surrogates included).
QString Decode(const QByteArray& bytes, bool utf16)
{
    if (!utf16) return QString::fromUtf8(bytes);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), static_cast<size_t>(text.size()) * 2);
    return text;
}

void RequireOneComponent(const QString& name)
{
    FUZZ_REQUIRE(!name.isEmpty());
    FUZZ_REQUIRE(name != QStringLiteral(".") && name != QStringLiteral(".."));
    FUZZ_REQUIRE(!name.contains(QLatin1Char('/')));
    FUZZ_REQUIRE(!name.contains(QChar(0)));
    const QByteArray utf8 = name.toUtf8();
    FUZZ_REQUIRE(utf8.size() <= 255);
    // Whole characters only: the name survives the round trip through UTF-8.
    FUZZ_REQUIRE(QString::fromUtf8(utf8) == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool utf16 = data[0] & 1;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)).split('\xFF');
    const QString description = Decode(parts.value(0), utf16);
    const QString offered = Decode(parts.value(1), utf16);
    const QString nick = Decode(parts.value(2), utf16);

    const QString file = FixFileName(description, offered);
    const QString bot = BotFolderName(nick);
    RequireOneComponent(file);
    RequireOneComponent(bot);
    FUZZ_REQUIRE(!file.contains(QLatin1Char('\\')) && !bot.contains(QLatin1Char('\\')));

    const QString dir = QStringLiteral("/srv/downloads");
    const QString path = PathInFolder(dir, bot + QLatin1Char('/') + file);
    FUZZ_REQUIRE(!path.isEmpty());
    FUZZ_REQUIRE(QDir::cleanPath(path) == path);
    FUZZ_REQUIRE(path.startsWith(dir + QLatin1Char('/')));
    FUZZ_REQUIRE(path.count(QLatin1Char('/')) == dir.count(QLatin1Char('/')) + 2);
    FUZZ_REQUIRE(path == dir + QLatin1Char('/') + bot + QLatin1Char('/') + file);
    return 0;
}
