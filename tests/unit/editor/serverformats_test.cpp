/*
 * Tests the writers and readers of each server file format: the XML list in two forms, the Bottler
 * ini, the database dump and the IRC link list. Writers are compared byte for byte with golden
 * fixtures, which an environment variable can regenerate. Readers get hand-made inputs through
 * parameterised cases, each printed by its name in gtest output. XML output is also passed through
 * a strict reader so written files stay well formed, and round trips check that reading back and
 * writing again gives the same bytes.
 */
#include "editortestdata.h"
#include "formats/bottlerfile.h"
#include "formats/characterreferences.h"
#include "formats/databasedump.h"
#include "formats/ircurllist.h"
#include "formats/xmlserverfile.h"
#include "core/stringcipher.h"

#include <QFile>

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

// A fixed generation time for writers that stamp a header, so golden files stay stable.
const QDateTime kGenerated(QDate(2026, 3, 7), QTime(9, 5, 2));

// Set QUILLON_UPDATE_GOLDEN=1 to rewrite the golden files from the writers.
void ExpectGolden(const QByteArray& written, const QString& name)
{
    // With the variable set, the fixture is overwritten first, so the comparison that follows
    // passes and the run only records the new output.
    if (qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN")) {
        QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/veldtan/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    const QByteArray golden = VeldtanFixture(name);
    // A missing or empty fixture fails here instead of being compared against nothing.
    ASSERT_FALSE(golden.isEmpty()) << name.toStdString();
    EXPECT_EQ(written, golden) << name.toStdString() << "\n" << written.toStdString();
}

// Every attribute value of a written file, read by a strict XML reader.
QStringList StrictValues(const QByteArray& bytes, QString* error)
{
    // QXmlStreamReader is strict, so any malformed output from a writer stops the loop with an
    // error for the caller to check.
    QXmlStreamReader reader(bytes);
    QStringList values;
    // atEnd is also reached at the first error, and the values gathered before it are still
    // returned.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            for (const auto& attribute : reader.attributes())
                values.append(attribute.value().toString());
        }
    }
    // error is written only on failure, so callers pass an empty string and test it afterwards.
    if (reader.hasError()) *error = reader.errorString();
    return values;
}

} // namespace

TEST(XmlServerFileWrite, CurrentFormGolden)
{
    TVeldtanDB db;
    FillSample(db);
    // Writing fills in defaults on the database items as a side effect, which the checks below
    // read.
    const QByteArray written = XmlServerFile::Write(db, XmlServerFile::Form::Current, TestPassphrase());
    ExpectGolden(written, "current.xml");
    // Defaults are stored into the database before writing.
    const TDBItem& bare = *db.ItemAt(3);
    EXPECT_EQ(bare.Port, "6667");
    EXPECT_EQ(bare.NickServEnabled, "false");
    EXPECT_EQ(bare.Reconnect, "true");
    EXPECT_EQ(bare.Channels[0].AutoJoin, "true");
    // The plain texts stay in the database.
    EXPECT_EQ(db.ItemAt(0)->Name, "rock & roll");

    QString error;
    const QStringList values = StrictValues(written, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The strictly read value must equal the original text with both quote kinds and a letter
    // outside the 1251 code page, so escaping and encoding survive a real parser.
    EXPECT_TRUE(values.contains(U("сеть \"квоты\" 'ok' ü")));
    EXPECT_FALSE(values.contains("irc.nameless.net")) << "an item without a name is left out";
}

TEST(XmlServerFileWrite, OlderFormGolden)
{
    TVeldtanDB db;
    FillSample(db);
    // Giving item 3 a NickServ name puts the older form's handling of it into the golden output;
    // that form writes no password attribute at all.
    db.ItemAt(3)->NickServName = "NickSys";
    const QByteArray written = XmlServerFile::Write(db, XmlServerFile::Form::Older, TestPassphrase());
    ExpectGolden(written, "older.xml");
    EXPECT_FALSE(written.contains("nickservpass"));
    QString error;
    // Only well-formedness matters here, so the returned values are dropped.
    StrictValues(written, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST(XmlServerFileWrite, ReadingBackGivesThePlainTextsAndSavingTwiceTheSameFile)
{
    TVeldtanDB db;
    FillSample(db);
    const QByteArray first = XmlServerFile::Write(db, XmlServerFile::Form::Current, TestPassphrase());
    TVeldtanDB read;
    // Three items come back because the sample's nameless item was never written.
    EXPECT_EQ(XmlServerFile::Read(first, read, TestPassphrase()), 3);
    EXPECT_EQ(Names(read), QStringList({"rock & roll", U("сеть \"квоты\" 'ok' ü"), "bare"}));
    // A password containing a quote and angle brackets was written enciphered and is read back as
    // the plain text.
    EXPECT_EQ(read.ItemAt(0)->NickServPass, "p\"a<ss>");
    // A NickServ name of a single space comes back as written.
    EXPECT_EQ(read.ItemAt(1)->NickServName, " ");
    EXPECT_EQ(read.ItemAt(1)->Channels[0].Key, U("ключ"));
    // Writing what was read gives identical bytes, so the round trip loses and reorders nothing.
    EXPECT_EQ(XmlServerFile::Write(read, XmlServerFile::Form::Current, TestPassphrase()), first);
}

TEST(XmlServerFileWrite, EmptyDatabaseGivesAnEmptyValidList)
{
    TVeldtanDB db;
    // An empty database still yields a root element that the strict reader accepts.
    const QByteArray written = XmlServerFile::Write(db, XmlServerFile::Form::Current, TestPassphrase());
    QString error;
    StrictValues(written, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(written.contains("<root>"));
}

// A raw input paired with the networks expected from it, each flattened to one line by
// ReadsTheNetworks.
struct XmlReadCase
{
    const char* name;
    QByteArray file;
    // One line per network: name|server|port|autoconnect|reconnect|nickservenabled|nickservname ; channels name/key/autojoin
    QStringList expected;
};

// gtest calls this to print a parameter, so failures name the case instead of dumping raw bytes.
void PrintTo(const XmlReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class XmlServerFileRead : public ::testing::TestWithParam<XmlReadCase> {};

TEST_P(XmlServerFileRead, ReadsTheNetworks)
{
    TVeldtanDB db;
    // The returned count is ignored; the database contents are compared in reading order.
    XmlServerFile::Read(GetParam().file, db, TestPassphrase());
    QStringList got;
    for (int i = 0; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        // Fields are joined with '|', so an empty field shows as two adjacent bars.
        QString line = QStringList({item.Name, item.Server, item.Port, item.AutoConnect, item.Reconnect,
                                    item.NickServEnabled, item.NickServName})
                           .join('|');
        for (const TItemChannel& channel : item.Channels)
            line += " ; " + channel.Name + '/' + channel.Key + '/' + channel.AutoJoin;
        got.append(line);
    }
    EXPECT_EQ(got, GetParam().expected);
}

// The reader is lenient. Attributes match by name in any order and quote style, or unquoted. The
// booleans shown are lowercased, while other values such as autojoin 'x' stay as written. An
// unclosed network ends at the next one or at the end, and the last server wins. References are
// decoded, but unknown or unterminated ones stay as text. A quoted '>' does not end a tag. The
// older nickserv/nicksys pair becomes the NickServ name. Channels outside a network, and garbage,
// add nothing. Control bytes are dropped, and the input length is given explicitly so the embedded
// NULs are kept.
INSTANTIATE_TEST_SUITE_P(
    Files, XmlServerFileRead,
    ::testing::Values(
        XmlReadCase{"AttributesByNameInAnyOrderAndQuote",
                    "<root><network reconnect='FALSE' name=\"n1\" autoconnect=\"True\"><channel autojoin=\"false\" "
                    "key='k' name=\"#c\"/><server port=\"7000\" name='irc.n1.net'/></network></root>",
                    {"n1|irc.n1.net|7000|true|false|| ; #c/k/false"}},
        XmlReadCase{"ExcludeIgnoredAndStrayTagsPassedOver",
                    "<?xml version=\"1.0\"?><!-- a > comment --><root><network name=\"a\"><foo x=\"1\"/>"
                    "<channel name=\"#x\" key=\"\" autojoin=\"true\" exclude=\"true\"/><bar>text</bar></network>"
                    "</root>",
                    {"a||||true|| ; #x//true"}},
        XmlReadCase{"NextNetworkClosesTheOpenOneAndTheEndClosesTheLast",
                    "<root><network name=\"a\"><channel name=\"#1\"/><network name=\"b\"><channel name=\"#2\"/>",
                    {"a||||true|| ; #1//", "b||||true|| ; #2//"}},
        XmlReadCase{"ReferencesDecoded",
                    "<root><network name=\"a&amp;b &eacute;&#1041;&#x41;&apos;&bogus; &amp\"><channel "
                    "name=\"#&lt;c&gt;\"/></network></root>",
                    {QString::fromUtf8("a&b éБA'&bogus; &amp||||true|| ; #<c>//")}},
        XmlReadCase{"OlderAttributesMapOntoTheNickServName",
                    "<root><network name='o' nickserv='true' nicksys='false'></network>"
                    "<network name='p' nickserv='true' nicksys='true'></network>"
                    "<network name='q' nickserv='false'></network></root>",
                    {"o||||true||true", "p||||true||nicksys", "q||||true||"}},
        XmlReadCase{"QuotedGreaterThanDoesNotEndTheTag",
                    "<root><network name=\"x>y\" autoconnect=\"\"><server name=\"h\" port=\"1\"/></network></root>",
                    {"x>y|h|1|true|true||"}},
        XmlReadCase{"LaterServerReplacesEarlierOne",
                    "<root><network name=\"m\"><server name=\"one\" port=\"1\"/><server name=\"two\" port=\"2\"/>"
                    "</network></root>",
                    {"m|two|2||true||"}},
        XmlReadCase{"UnquotedValuesAndEmptyElementSlash",
                    "<root><network name=u1><server name=h port=6668/></network></root>",
                    {"u1|h|6668||true||"}},
        XmlReadCase{"ChannelsOutsideANetworkAreIgnored",
                    "<root><channel name=\"#lost\"/><server name=\"h\"/></root>", {}},
        XmlReadCase{"CharactersXmlCannotHoldAreDropped",
                    QByteArray("<root><network name='a\x01" "b'><channel name='#c' key='\x00\x00\tk ' autojoin='x'/>"
                               "</network></root>", 88),
                    {"ab||||true|| ; #c/k/x"}},
        XmlReadCase{"GarbageReadsNothing", "\x01\x02<<<>>>\"'=", {}}));

// Raw single-byte text under a windows-1251 declaration is decoded with that code page, not as
// UTF-8.
TEST(XmlServerFileRead, CyrillicBytesFollowTheDeclaration)
{
    QByteArray file = "<?xml version='1.0' encoding='windows-1251' ?><root><network name='\xF1\xE5\xF2\xFC'/></root>";
    TVeldtanDB db;
    XmlServerFile::Read(file, db, TestPassphrase());
    ASSERT_EQ(db.Count(), 1);
    EXPECT_EQ(db.ItemAt(0)->Name, U("сеть"));
}

TEST(XmlServerFileRead, PasswordsDecipheredOrTakenInClear)
{
    // A password enciphered with the same passphrase is deciphered, while a value that is not such
    // a cipher is taken as clear text.
    const QString cipher = quillon::EncryptNickServPass("hunter2", TestPassphrase());
    TVeldtanDB db;
    XmlServerFile::Read(("<root><network name='a' nickservpass='" + cipher + "'/><network name='b' "
                         "nickservpass='clear pass'/></root>")
                            .toUtf8(),
                        db, TestPassphrase());
    ASSERT_EQ(db.Count(), 2);
    EXPECT_EQ(db.ItemAt(0)->NickServPass, "hunter2");
    EXPECT_EQ(db.ItemAt(1)->NickServPass, "clear pass");
}

TEST(CharacterReferences, EveryNamedReferenceDecodesAndEncodingUsesOnlyPredefinedOnes)
{
    // All 96 Latin-1 names decode to 160..255.
    const QString names = "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg "
                          "plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 "
                          "iquest Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave "
                          "Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash Ugrave Uacute "
                          "Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml aring aelig ccedil egrave "
                          "eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc otilde ouml "
                          "divide oslash ugrave uacute ucirc uuml yacute thorn yuml";
    // Each name is paired with the next code, so the names must be listed in code order; the final
    // count check catches a missing or extra name.
    int code = 160;
    for (const QString& name : names.split(' ')) {
        EXPECT_EQ(DecodeCharacterReferences('&' + name + ';'), QString(QChar(code))) << name.toStdString();
        ++code;
    }
    EXPECT_EQ(code, 256);
    // The predefined entities decode, but a zero, a surrogate or an out-of-range numeric reference
    // stays as literal text.
    EXPECT_EQ(DecodeCharacterReferences("&quot;&amp;&lt;&gt;&#0;&#xD800;&#99999999;"), "\"&<>&#0;&#xD800;&#99999999;");
    // Decimal and hex references both decode, including one above U+FFFF that needs two UTF-16
    // units.
    EXPECT_EQ(DecodeCharacterReferences("a&#65279;b&#x1F600;"), QString::fromUtf8("a\xEF\xBB\xBF" "b\xF0\x9F\x98\x80"));

    // Written: 1251 bytes, the five predefined entities, numeric references for the rest.
    EXPECT_EQ(EncodeXmlAttribute(U("a&<>\"'é日Жx\x01")), QByteArray("a&amp;&lt;&gt;&quot;&apos;&#233;&#26085;\xC6x"));
    // A tab is kept, unlike the control byte above, but written as a numeric reference.
    EXPECT_EQ(EncodeXmlAttribute(QString("tab\there")), QByteArray("tab&#9;here"));
}

TEST(BottlerFileWrite, Golden)
{
    TVeldtanDB db;
    FillSample(db);
    // The Bottler writer stamps a generated line, so it gets the fixed time.
    ExpectGolden(BottlerFile::Write(db, kGenerated), "servers.ini");
}

TEST(BottlerFileRead, GoldenReadsBackAndWritesTheSameFile)
{
    const QByteArray golden = VeldtanFixture("servers.ini");
    TVeldtanDB db;
    int added = 0;
    // added reports how many networks this read contributed, apart from any already in the
    // database.
    ASSERT_TRUE(BottlerFile::Read(golden, db, &added));
    EXPECT_EQ(added, 3);
    const TDBItem& rock = *db.ItemAt(0);
    EXPECT_EQ(rock.Name, "rock & roll");
    EXPECT_EQ(rock.Server, "irc.rock.net");
    EXPECT_EQ(rock.DccAllow, "true");
    EXPECT_EQ(rock.Passive, "false");
    ASSERT_EQ(rock.ChannelCount(), 2);
    EXPECT_EQ(rock.Channels[1].Name, "#vip");
    EXPECT_EQ(rock.Channels[1].Key, "s3cret");
    EXPECT_EQ(rock.Channels[0].Key, "");
    // Autoconnect is the inverse of Bottler's disabled option, as the parameterised cases show.
    EXPECT_EQ(db.ItemAt(1)->AutoConnect, "false");
    // Rewriting what was read reproduces the golden bytes.
    EXPECT_EQ(BottlerFile::Write(db, kGenerated), golden);
}

struct BottlerCase
{
    const char* name;
    QByteArray file;
    bool accepted;
    QStringList expected; // name|server|port|dccallow|reconnect|passive|autoconnect ; channels
};

void PrintTo(const BottlerCase& c, std::ostream* os)
{
    *os << c.name;
}

class BottlerFileRead : public ::testing::TestWithParam<BottlerCase> {};

TEST_P(BottlerFileRead, ReadsWithinEachSection)
{
    TVeldtanDB db;
    // A network added first must survive every read, accepted or not, which is why the loop starts
    // at index 1 and the last check looks at index 0.
    AddNetwork(db, "kept", "irc.kept.net");
    EXPECT_EQ(BottlerFile::Read(GetParam().file, db), GetParam().accepted);
    QStringList got;
    for (int i = 1; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        QString line = QStringList({item.Name, item.Server, item.Port, item.DccAllow, item.Reconnect, item.Passive,
                                    item.AutoConnect})
                           .join('|');
        for (const TItemChannel& channel : item.Channels)
            line += " ; " + channel.Name + '/' + channel.Key;
        got.append(line);
    }
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(db.ItemAt(0)->Name, "kept");
}

// The first line must contain "bottler" in any case. Each section runs to the next '[' or the end,
// and a section without channels is dropped. Channel lines after the first option line are
// ignored, and a channel's key is the rest of its line, trimmed. Absent options stay empty, and
// "disabled true" gives autoconnect false. A file cut off after "[" is accepted with nothing
// added, while an empty file is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, BottlerFileRead,
    ::testing::Values(
        BottlerCase{"FirstLineMustNameBottler", "#Servers\n[a]\nserver h\nport 1\nchannel #c\n", false, {}},
        BottlerCase{"AnyCaseOfBottler", "# BOTTLER\r\n[a]\r\nserver h\r\nport 1\r\nchannel #c  key word \r\n"
                                        "dccallow TRUE\r\nreconnect false\r\npassive true\r\ndisabled true\r\n",
                    true, {"a|h|1|true|false|true|false ; #c/key word"}},
        BottlerCase{"SectionWithoutChannelsLeftOut", "bottler\n[empty]\nserver h\nport 1\ndccallow false\n"
                                                     "[full]\nserver g\nport 2\nchannel #x\n",
                    true, {"full|g|2|||| ; #x/"}},
        BottlerCase{"SectionEndsAtTheNextBracketAndAtTheEnd",
                    "bottler\n[a]\nserver h\n[b]\nchannel #b\n[c]\nserver c\nport 3\nchannel #c\ndccallow",
                    true, {"b|||||| ; #b/", "c|c|3|||| ; #c/"}},
        BottlerCase{"ChannelsAfterTheOptionsAreNotChannels",
                    "bottler\n[a]\nserver h\nport 1\nchannel #1\ndccallow false\nreconnect true\npassive true\n"
                    "disabled false\nchannel #2\n",
                    true, {"a|h|1|false|true|true|true ; #1/"}},
        BottlerCase{"TruncatedFile", "bottler\n[", true, {}},
        BottlerCase{"EmptyFile", "", false, {}}));

TEST(DatabaseDump, Golden)
{
    TVeldtanDB db;
    FillSample(db);
    // The dump takes a time and the passphrase, and both are fixed here so the golden file stays
    // stable.
    ExpectGolden(DumpDatabase(db, kGenerated, TestPassphrase()), "database.vdd");
}

TEST(IrcUrlListFile, CreateGolden)
{
    TVeldtanDB db;
    FillSample(db);
    // The link list takes no clock, so its output depends only on the sample.
    ExpectGolden(CreateIrcUrlList(db), "irc url list.txt");
}

struct LinkCase
{
    QString link;
    QString kept; // "" when dropped
};

class IrcLinkRule : public ::testing::TestWithParam<LinkCase> {};

TEST_P(IrcLinkRule, NormalizesOrDrops)
{
    EXPECT_EQ(IrcUrlList::NormalizeLink(GetParam().link), GetParam().kept);
}

// A link is kept only with the irc scheme in any case and a channel path. Scheme, host and channel
// are lowercased, including non-ASCII letters. The port and surrounding spaces are dropped, and a
// channel without '#', or with a colon or dot, is kept. A host-only link, localhost, another
// scheme, or a colon followed by something that is not a port drops it.
INSTANTIATE_TEST_SUITE_P(
    Links, IrcLinkRule,
    ::testing::Values(LinkCase{"irc://Host.Net:6667/#Chan", "irc://host.net/#chan"},
                      LinkCase{QStringLiteral(u"irc://\u00c4rger.Net/#\u00d6l-Chan"), QStringLiteral(u"irc://\u00e4rger.net/#\u00f6l-chan")},
                      LinkCase{QStringLiteral(u"IRC://Host.net:1/#\u00dcber"), QStringLiteral(u"irc://host.net/#\u00fcber")},
                      LinkCase{"  irc://Host.net/#c  ", "irc://host.net/#c"},
                      LinkCase{"IRC://irc.x.org/chan", "irc://irc.x.org/chan"},
                      LinkCase{"irc://irc.x.org/#a:b", "irc://irc.x.org/#a:b"},
                      LinkCase{"irc://irc.x.org:7000", ""}, LinkCase{"irc://irc.x.org", ""},
                      LinkCase{"irc://localhost/#c", ""}, LinkCase{"http://irc.x.org/#c", ""},
                      LinkCase{"irc://ho:st.net/#c", ""}, LinkCase{"irc://h:1/#c.d", "irc://h/#c.d"},
                      LinkCase{"  irc://irc.x.org/#c  ", "irc://irc.x.org/#c"}));

// Duplicates are judged after normalising, so the second spelling of the first link adds nothing.
// Import skips the indented line, although NormalizeLink alone would trim it. Both CRLF and LF
// split lines, and Export writes CRLF.
TEST(IrcUrlListFile, ImportKeepsOneEntryPerLinkAndOnlyIrcLines)
{
    IrcUrlList links;
    const int added = links.Import("irc://Host.net:6667/#Chan\r\nirc://host.net/#chan\r\nnot a link\r\n"
                                   "  irc://indented.net/#x\nirc://other.net/#y\n");
    EXPECT_EQ(added, 2);
    EXPECT_EQ(links.Links(), QStringList({"irc://host.net/#chan", "irc://other.net/#y"}));
    EXPECT_EQ(links.Export(), QByteArray("irc://host.net/#chan\r\nirc://other.net/#y\r\n"));
}

// Thousands of links in small batches, each again in another spelling: the
// list keeps each once, in the order first seen, through every growth and
// after it was emptied.
TEST(IrcUrlListFile, ManyLinksInSmallBatchesStayUniqueAndInOrder)
{
    IrcUrlList links;
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        // The second round starts from a cleared list, so Clear must also forget the links used
        // for duplicate checks, or every Add there would return false.
        links.Clear();
        expected.clear();
        // 700 batches of 7 give 4900 links, and reserving seven before each batch makes the store
        // grow in many small steps.
        for (int batch = 0; batch < 700; ++batch) {
            links.Reserve(7);
            for (int k = 0; k < 7; ++k) {
                const int n = batch * 7 + k;
                // n % 13 spreads the links over 13 hosts, so many share a host while each channel
                // number stays unique.
                EXPECT_TRUE(links.Add(QStringLiteral("irc://irc.net%1.org/#Chan%2").arg(n % 13).arg(n)));
                // The same link with an upper-case scheme and host and an explicit port must be
                // rejected as already present.
                EXPECT_FALSE(links.Add(QStringLiteral("IRC://IRC.net%1.org:6667/#chan%2").arg(n % 13).arg(n)));
                expected.append(QStringLiteral("irc://irc.net%1.org/#chan%2").arg(n % 13).arg(n));
            }
        }
        EXPECT_EQ(links.Links(), expected);
    }
}

TEST(XmlServerFileWrite, AMissingAutoconnectIsWrittenAsTheEditorReadsIt)
{
    TVeldtanDB db;
    // This file gives no autoconnect, which the reader leaves empty, and the writer must still
    // emit "true" for it.
    XmlServerFile::Read("<root><network name='a'><server name='h'/></network></root>", db, TestPassphrase());
    ASSERT_EQ(db.Count(), 1);
    const QByteArray written = XmlServerFile::Write(db, XmlServerFile::Form::Current, TestPassphrase());
    EXPECT_TRUE(written.contains("autoconnect=\"true\"")) << written.toStdString();
    TVeldtanDB again;
    XmlServerFile::Read(written, again, TestPassphrase());
    // Reading the written file and writing it again gives the same bytes, so the filled-in value
    // stays stable.
    EXPECT_EQ(XmlServerFile::Write(again, XmlServerFile::Form::Current, TestPassphrase()), written);
}
