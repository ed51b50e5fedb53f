/*
 * Checks PacketListText, which turns the packs of a TxIrcOffers into tab-separated text with CRLF
 * line ends, keeping only the columns switched on, and writes that text to a file. The fixture
 * adds one bot with two packs. Each test takes its columns either from default Settings or from a
 * Columns array switched on by index, then compares the exact bytes, including after a write that
 * fails part way.
 */
#include "core/settings.h"
#include "offers/packetlisttext.h"
#include "offers/txircoffers.h"
#include "offersfixture.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

class PacketText : public ::testing::Test
{
protected:
    PacketText()
    {
        m_bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
        m_bot->FreeSlotsText = "2";
        m_bot->CurrentSpeedText = "12.5kb/s";
        // The description holds a TAB, é and guillemets. The expected text shows the TAB turned
        // into a blank, so it cannot open a new column, and this second pack's size "1.4 GB"
        // shortened to "1.4G".
        m_offers.AddPack("1", "700M", QString::fromUtf8("caf\u00e9 \u00ABbest\u00BB\tcut"), m_bot);
        m_offers.AddPack("#02", "1.4 GB", "second", m_bot);
    }

    IrcModel m_irc;
    TxIrcOffers m_offers;
    std::shared_ptr<TXiRCBot> m_bot;
};

TEST_F(PacketText, DefaultColumnsInDatabaseOrder)
{
    const QByteArray text =
        PacketListText::Build(m_offers.Packs(), PacketListText::VisibleColumns(Settings{}));
    // Default columns: all but "Record". Single-byte text, « » and é as one byte each.
    EXPECT_EQ(text, QByteArray("Bot\t#1\tcaf\xe9 \xab"
                               "best\xbb cut\t700M\t#xdcc\tfirst\t2\t?\t12.5kb/s\t0\r\n"
                               "Bot\t#02\tsecond\t1.4G\t#xdcc\tfirst\t2\t?\t12.5kb/s\t0\r\n"));
}

TEST_F(PacketText, OnlyVisibleColumns)
{
    // Every column starts hidden; with only indexes 1 and 9 switched on, each line holds the pack
    // number and "n/a".
    PacketListText::Columns visible{};
    visible[1] = true;
    visible[9] = true;
    EXPECT_EQ(PacketListText::Build(m_offers.Packs(), visible), QByteArray("#1\tn/a\r\n#02\tn/a\r\n"));
}

TEST_F(PacketText, WriteReplacesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("packs.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is longer than the new list, so a leftover tail would show up if Write
        // overwrote the file in place instead of replacing it.
        old.write(
            "old content that is longer than the new one ................................................");
    }
    PacketListText::Columns visible{};
    visible[0] = true;
    ASSERT_TRUE(PacketListText::Write(path, m_offers, visible));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Bot\r\nBot\r\n"));

    QString error;
    EXPECT_FALSE(PacketListText::Write(dir.filePath("missing/packs.txt"), m_offers, visible, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PacketText, WriteThatFailsHalfwayLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("packs.txt");
    const QByteArray before = "the list written last time\r\n";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(before), before.size());
    }
    QString error;
    {
        // The disk fills up after a few bytes of the new list.
        FileSizeLimit limit(16);
        // Asserting Active keeps the test from passing without the limit in force; the inner scope
        // lifts the limit before the file is read back.
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(
            PacketListText::Write(path, m_offers, PacketListText::VisibleColumns(Settings{}), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Counting hidden files too, only packs.txt is left, so nothing written on the way survives
    // the failed write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"packs.txt"});
}

} // namespace
