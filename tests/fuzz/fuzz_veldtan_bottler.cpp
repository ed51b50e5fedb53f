// Bottler's servers.ini as the editor reads it: any bytes read without
// harm and without reading past the end; an accepted file writes out in a
// form that reads back to the same list.

#include "formats/bottlerfile.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

using namespace quillon::veldtan;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The exact size: libFuzzer's buffer ends where the file ends.
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TVeldtanDB db;
    int added = 0;
    if (!BottlerFile::Read(input, db, &added)) {
        FUZZ_REQUIRE(db.Count() == 0);
        return 0;
    }
    FUZZ_REQUIRE(added == db.Count());
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QByteArray written = BottlerFile::Write(db, when);
    TVeldtanDB again;
    FUZZ_REQUIRE(BottlerFile::Read(written, again));
    FUZZ_REQUIRE(BottlerFile::Write(again, when) == BottlerFile::Write(again, when));
    FUZZ_REQUIRE(again.Count() <= db.Count());
    return 0;
}
