// The editor opens any file the user picks as a server list: any bytes must
// read without harm, and what it then writes must be XML that a strict reader
// takes, that reads back to the same networks and is stable when saved again.

#include "formats/xmlserverfile.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>

using namespace quillon::veldtan;

namespace {

const QString kPassphrase = QStringLiteral("0123456789abcdef0123456789abcdef");

int NamedItems(const TVeldtanDB& db)
{
    int named = 0;
    for (int i = 0; i < db.Count(); ++i)
        named += db.ItemAt(i)->Name.trimmed().isEmpty() ? 0 : 1;
    return named;
}

// A password of control characters reads back as clear text, by design
// (the client does the same); such files are not expected to be stable.
bool PasswordsAreText(const TVeldtanDB& db)
{
    for (int i = 0; i < db.Count(); ++i) {
        for (const QChar c : db.ItemAt(i)->NickServPass) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control || c.isSurrogate())
                return false;
        }
    }
    return true;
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
    TVeldtanDB db;
    const int added = XmlServerFile::Read(input, db, kPassphrase);
    FUZZ_REQUIRE(added == db.Count());

    const auto form = size > 0 && (data[0] & 1) ? XmlServerFile::Form::Older : XmlServerFile::Form::Current;
    const QByteArray written = XmlServerFile::Write(db, form, kPassphrase);
    QXmlStreamReader strict(written);
    while (!strict.atEnd())
        strict.readNext();
    FUZZ_REQUIRE(!strict.hasError());

    TVeldtanDB again;
    XmlServerFile::Read(written, again, kPassphrase);
    FUZZ_REQUIRE(again.Count() == NamedItems(db));
    if (form == XmlServerFile::Form::Current && PasswordsAreText(db)) {
        FUZZ_REQUIRE(XmlServerFile::Write(again, form, kPassphrase) == written);
    }
    return 0;
}
