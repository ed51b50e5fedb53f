// Settings and other INI files are edited by hand: any bytes must load, the
// keys read back, and a save followed by a load must keep every section, key
// and value. The input is split at its first NUL byte: the part before it is
// the file, the part after it is a value to write.

#include "core/inifile.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString& WorkFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    return path;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Everything a reader can see: sections, their keys and the values.
QStringList Contents(const quillon::IniFile& ini)
{
    QStringList all;
    QStringList sections = ini.Sections();
    sections.prepend(QString()); // keys above the first header
    for (const QString& section : sections) {
        all.append(QLatin1Char('[') + section + QLatin1Char(']'));
        for (const QString& key : ini.Keys(section))
            all.append(key + QLatin1Char('=') + ini.ReadString(section, key, QStringLiteral("<missing>")));
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray fileBytes = nul < 0 ? input : input.left(nul);
    const QString value = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));

    const QString& path = WorkFile();
    FUZZ_REQUIRE(WriteFile(path, fileBytes));

    quillon::IniFile ini;
    FUZZ_REQUIRE(ini.Load(path));
    // Every key the file lists can be read.
    for (const QString& section : ini.Sections()) {
        for (const QString& key : ini.Keys(section))
            FUZZ_REQUIRE(ini.Value(section, key).has_value());
    }
    (void)ini.ReadString(QStringLiteral("settings"), QStringLiteral("nicks"), QString());
    (void)ini.ReadString(QStringLiteral("Settings"), QStringLiteral("timeout2"), QStringLiteral("60"));

    // A written value is one line without the blanks around it.
    ini.WriteString(QStringLiteral("fuzz"), QStringLiteral("written"), value);
    QString expected = value;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    expected = expected.trimmed();
    FUZZ_REQUIRE(ini.Value(QStringLiteral("FUZZ"), QStringLiteral("Written")) == expected);

    FUZZ_REQUIRE(ini.Save());
    quillon::IniFile again;
    FUZZ_REQUIRE(again.Load(path));
    FUZZ_REQUIRE(Contents(again) == Contents(ini));

    FUZZ_REQUIRE(again.DeleteKey(QStringLiteral("fuzz"), QStringLiteral("written")));
    FUZZ_REQUIRE(!again.Value(QStringLiteral("fuzz"), QStringLiteral("written")).has_value());
    return 0;
}
