/*
 * Tests NetworkListDocument, which parses network-list XML bytes into a tree of NetListElement
 * nodes under Root(), records the declared version and encoding, and writes the tree back with
 * ToBytes(). The tests cover a byte-identical round trip of a Windows-1251 fixture, how the code
 * page for decoding is chosen, numeric references for characters the code page cannot hold,
 * attribute order, indentation, rejection of malformed input, and a nesting cap. A failed Parse
 * leaves Root() null, so callers must check Parse before using the tree.
 */
#include "netlist/networklistdocument.h"

#include <QFile>
#include <gtest/gtest.h>

using quillon::NetListElement;
using quillon::NetworkListDocument;

namespace {

// Reads a fixture from the folder the build passes in QUILLON_FIXTURES_DIR; a missing or
// unreadable file gives an empty array, which callers catch with ASSERT_FALSE(isEmpty()) rather
// than crashing later.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/netlist/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exact first line ToBytes() writes, including its newline; tests of serialised output prepend
// it to the body they expect.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";

TEST(NetworkListDocument, WindowsCyrillicFileReadsAndWritesBackByteIdentical)
{
    const QByteArray bytes = Fixture("cyrillic.xml");
    ASSERT_FALSE(bytes.isEmpty());
    // Really Windows-1251 on disk: "сеть" is F1 E5 F2 FC, not UTF-8.
    ASSERT_TRUE(bytes.contains("\xF1\xE5\xF2\xFC"));

    NetworkListDocument document;
    QString error;
    ASSERT_TRUE(document.Parse(bytes, &error)) << error.toStdString();
    EXPECT_EQ(document.DeclaredVersion(), "1.0");
    EXPECT_EQ(document.DeclaredEncoding(), "windows-1251");
    // Child(0) is the first element under the root; Child(2) on it below is the network's third
    // child element.
    const NetListElement* network = document.Root()->Child(0);
    ASSERT_NE(network, nullptr);
    // Expected values go through QString::fromUtf8 because the source literals are UTF-8, while
    // the file's bytes had to be decoded as Windows-1251 to match them.
    EXPECT_EQ(network->AttributeValue("name"), QString::fromUtf8("русская сеть"));
    EXPECT_EQ(network->Child(2)->AttributeValue("name"), QString::fromUtf8("#ёлка"));

    // Equality holds only if the fixture is laid out exactly as ToBytes() lays it out (declaration
    // line, two-blank indents, self-closing empty elements); a fixture with other whitespace would
    // fail here even if it parsed correctly.
    EXPECT_EQ(document.ToBytes(), bytes);
}

TEST(NetworkListDocument, EmptyListIsDeclarationAndEmptyRoot)
{
    // An empty document still declares windows-1251 and writes its childless root as a
    // self-closing tag.
    EXPECT_EQ(NetworkListDocument::CreateEmpty().ToBytes(), kDeclaration + "<root/>\n");
}

// Each file is decoded by the code page its declaration names; a file that
// names none is UTF-8 when valid and Windows-1251 otherwise.
struct DecodingCase
{
    const char* label;
    QByteArray bytes;
    const char* name; // UTF-8
    // Expected DeclaredVersion(); empty when the input has no declaration.
    const char* version;
    // Expected DeclaredEncoding(), kept in the spelling the file used (the capitals case expects
    // "WINDOWS-1251"); empty when there is no declaration or it names no encoding.
    const char* encoding;
};

class Decoding : public ::testing::TestWithParam<DecodingCase>
{
};

// Each case parses its bytes and compares the first child's name attribute with the UTF-8
// expectation, then checks both declared values.
TEST_P(Decoding, NamesComeOutRight)
{
    const DecodingCase& c = GetParam();
    NetworkListDocument document;
    QString error;
    ASSERT_TRUE(document.Parse(c.bytes, &error)) << error.toStdString();
    EXPECT_EQ(document.Root()->Child(0)->AttributeValue("name"), QString::fromUtf8(c.name));
    EXPECT_EQ(document.DeclaredVersion(), c.version);
    EXPECT_EQ(document.DeclaredEncoding(), c.encoding);
}

// The lambda turns each label into the test name. The byte-order-mark case has a declaration with
// a version but no encoding, so DeclaredEncoding() is empty while the text is still read as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Files, Decoding,
    ::testing::Values(
        DecodingCase{
            "Declared1251",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><root><n name=\"\xF1\xE5\xF2\xFC\"/></root>",
            "сеть", "1.0", "windows-1251"},
        DecodingCase{"Declared1251InCapitals",
                     "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><root><n name=\"\xC0\xE1\"/></root>",
                     "Аб", "1.0", "WINDOWS-1251"},
        DecodingCase{"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><n name=\"caf\xE9\"/></r>",
                     "café", "1.0", "ISO-8859-1"},
        DecodingCase{"NoDeclarationUtf8", "<r><n name=\"\xD1\x81\xD0\xB5\xD1\x82\xD1\x8C\"/></r>", "сеть", "",
                     ""},
        DecodingCase{"NoDeclarationAnsi", "<r><n name=\"\xF1\xE5\xF2\xFC\"/></r>", "сеть", "", ""},
        DecodingCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r><n name=\"\xC3\xA9\"/></r>",
                     "é", "1.0", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NetworkListDocument, CharactersOutsideTheCodePageBecomeReferencesAndComeBack)
{
    NetworkListDocument document = NetworkListDocument::CreateEmpty();
    NetListElement* network = document.Root()->AppendChild("network");
    // Mixes characters outside Windows-1251 (CJK and an emoji beyond the 16-bit range) with ones
    // inside it.
    const QString name = QString::fromUtf8("日本 é \U0001F600 сеть");
    network->SetAttribute("name", name);
    // XML attribute-value normalisation turns a literal tab or newline into a space, so getting
    // them back unchanged shows they were written as character references, and the quote, angle
    // brackets and ampersand as escapes.
    network->SetAttribute("key", "a\"<&>\tb\nc");
    network->SetAttribute("nickservname", QString::fromUtf8("x\x01y"));

    const QByteArray bytes = document.ToBytes();
    // Each out-of-page character becomes one decimal reference of its code point, so the emoji is
    // a single reference rather than two surrogate halves, while in-page characters stay as single
    // Windows-1251 bytes.
    EXPECT_TRUE(bytes.contains("&#26085;&#26412; &#233; &#128512; \xF1\xE5\xF2\xFC")) << bytes.constData();

    NetworkListDocument again;
    QString error;
    ASSERT_TRUE(again.Parse(bytes, &error)) << error.toStdString();
    const NetListElement* read = again.Root()->Child(0);
    EXPECT_EQ(read->AttributeValue("name"), name);
    EXPECT_EQ(read->AttributeValue("key"), "a\"<&>\tb\nc");
    // A control character cannot be held by XML at all: it is dropped.
    EXPECT_EQ(read->AttributeValue("nickservname"), "xy");
    // A second write of the reparsed tree matches the first, so output is stable across a parse
    // and write cycle.
    EXPECT_EQ(again.ToBytes(), bytes);
}

TEST(NetworkListDocument, AttributesKeepTheirOrderAndNewOnesGoLast)
{
    NetworkListDocument document;
    // Parse is called without the error argument, so that argument is optional; the input has no
    // declaration, yet ToBytes() below still writes kDeclaration.
    ASSERT_TRUE(document.Parse("<root><network reconnect=\"true\" name=\"a\"/></root>"));
    NetListElement* network = document.Root()->Child(0);
    // Setting an existing attribute replaces its value in place; a new attribute is appended after
    // all existing ones.
    network->SetAttribute("name", "b");
    network->SetAttribute("autoconnect", "false");
    EXPECT_EQ(document.ToBytes(),
              kDeclaration +
                  "<root>\n  <network reconnect=\"true\" name=\"b\" autoconnect=\"false\"/>\n</root>\n");
}

// Deeper elements indent two blanks a level; an element or attribute whose
// name the code page cannot spell is left out (a name cannot be a reference)
// without disturbing its neighbours.
TEST(NetworkListDocument, NestingIndentsAndUnspellableNamesAreLeftOut)
{
    NetworkListDocument document = NetworkListDocument::CreateEmpty();
    NetListElement* network = document.Root()->AppendChild("network");
    // Only the unspellable attribute is dropped; the name attribute beside it survives.
    network->SetAttribute(QString::fromUtf8("日本"), "x");
    network->SetAttribute("name", "a&b");
    // The unspellable element is dropped together with its whole subtree, so "lost" never appears
    // even though its own name is spellable.
    network->AppendChild(QString::fromUtf8("日本"))->AppendChild("lost");
    NetListElement* server = network->AppendChild("server");
    server->AppendChild("port")->SetAttribute("value", "6667");
    document.Root()->AppendChild(QString::fromUtf8("日本"));

    // The ampersand in the value is escaped as &amp;, and an element with children gets its
    // opening and closing tags on separate lines at its own indent.
    EXPECT_EQ(document.ToBytes(), kDeclaration + "<root>\n"
                                                 "  <network name=\"a&amp;b\">\n"
                                                 "    <server>\n"
                                                 "      <port value=\"6667\"/>\n"
                                                 "    </server>\n"
                                                 "  </network>\n"
                                                 "</root>\n");
}

struct BrokenCase
{
    const char* label;
    QByteArray bytes;
};

class BrokenFile : public ::testing::TestWithParam<BrokenCase>
{
};

// Starting from CreateEmpty() means a null Root() afterwards proves that a failed Parse discards
// the earlier tree instead of keeping it.
TEST_P(BrokenFile, IsAnErrorWithAPlaceAndNoDocument)
{
    NetworkListDocument document = NetworkListDocument::CreateEmpty();
    QString error;
    EXPECT_FALSE(document.Parse(GetParam().bytes, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(document.Root(), nullptr);
}

// The cases are no bytes at all, input cut off inside an attribute name, binary bytes before a
// root, a declaration with no root, two root elements, and a repeated attribute.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFile,
    ::testing::Values(BrokenCase{"Empty", ""},
                      BrokenCase{"Truncated",
                                 kDeclaration + "<root>\n  <network name=\"a\">\n    <server na"},
                      BrokenCase{"Binary", QByteArray("\x00\x01\x02\xFF\xFE<root/>", 11)},
                      BrokenCase{"DeclarationOnly", kDeclaration},
                      BrokenCase{"TwoDocumentElements", "<root/><root/>"},
                      BrokenCase{"RepeatedAttribute", "<root><network name=\"a\" name=\"b\"/></root>"}),
    [](const auto& info) { return std::string(info.param.label); });

// Writes kMaxDepth + 10 nested elements. Parse still succeeds, and walking first children from the
// root (the root counts as one level) finds exactly kMaxDepth levels, so the ten innermost are cut
// rather than making the parse fail.
TEST(NetworkListDocument, DeepNestingIsCutAtTheDepthLimit)
{
    QByteArray bytes;
    const int depth = NetworkListDocument::kMaxDepth + 10;
    for (int i = 0; i < depth; ++i)
        bytes += "<e>";
    for (int i = 0; i < depth; ++i)
        bytes += "</e>";
    NetworkListDocument document;
    ASSERT_TRUE(document.Parse(bytes));
    int levels = 0;
    for (const NetListElement* element = document.Root(); element; element = element->Child(0))
        ++levels;
    EXPECT_EQ(levels, NetworkListDocument::kMaxDepth);
}

} // namespace
