// The network list file is hand-edited, copied between machines and written
// by other tools: any bytes must load or be refused without harm. The first
// byte picks the path: odd, the bytes are an old INI list to convert; even,
// they are the XML file itself (current or old structure). A file that fails
// to load must stay on disk as it was; one that loads is written back in a
// form that loads again unchanged, upgrades no further and verifies clean.

#include "app/engine.h"
#include "core/userprompt.h"
#include "fuzzcheck.h"
#include "netlist/networklist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

// Saving the list syncs it to disk; on tmpfs that costs nothing.
QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/quillon-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/quillon-fuzz-XXXXXX"));
    return dir;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool asIni = size > 0 && (data[0] & 1);

    const QString home = WorkDir().filePath(QStringLiteral("home"));
    const QString ini = home + QStringLiteral("/ini/");
    QDir().mkpath(ini);
    const QString listPath = ini + QStringLiteral("tarvik.xml");
    const QString iniPath = ini + QStringLiteral("tarvik.ini");
    QFile::remove(listPath);
    QFile::remove(iniPath);
    FUZZ_REQUIRE(WriteFile(asIni ? iniPath : listPath, input));

    quillon::DefaultAnswerPrompt prompt;
    quillon::Engine engine{quillon::DataHome(home), prompt};
    quillon::NetworkList& list = engine.NetList();
    list.LoadAtStartup(listPath);
    list.VerifyAndRead();

    if (list.LoadFailed()) {
        FUZZ_REQUIRE(prompt.told.size() == 1);
        // Nothing but a successful upgrade may touch a file that failed to load,
        // and an upgraded file always loads.
        FUZZ_REQUIRE(asIni || ReadFile(listPath) == input);
        FUZZ_REQUIRE(engine.Networks().Count() == 0);
        return 0;
    }
    FUZZ_REQUIRE(prompt.told.isEmpty());
    const QByteArray written = ReadFile(listPath);
    FUZZ_REQUIRE(written == list.Document().ToBytes());
    const quillon::NetListElement* root = list.Document().Root();
    FUZZ_REQUIRE(root != nullptr);
    FUZZ_REQUIRE(engine.Networks().Count() <= root->ChildCount());

    // The written file is current, stable and has nothing left to repair.
    quillon::NetworkList again(engine.Networks(), prompt, {});
    again.LoadAtStartup(listPath);
    FUZZ_REQUIRE(!again.LoadFailed());
    FUZZ_REQUIRE(ReadFile(listPath) == written);
    FUZZ_REQUIRE(again.VerifyIRCBots(listPath) == 0);
    FUZZ_REQUIRE(ReadFile(listPath) == written);
    return 0;
}
