// The editor's "get channels" page offscreen: its buttons start and cancel
// the web actions against lighttpd serving the services' fixture pages and a
// web server that never answers, and its list commands work on the result.

#include "scriptedhttppeer.h"
#include "ui/getchannelsattach.h"
#include "ui/getchannelspage.h"
#include "ui/veldtanwindow.h"
#include "veldtan/scriptedprompt.h"
#include "webfixtureserver.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

// Returns the nth push button whose text matches exactly, counting only matching buttons in
// findChildren order, or null when fewer match. With two "cancel" buttons, nth 0 gives the first
// and nth 1 the second.
QPushButton* Button(QWidget& page, const QString& text, int nth = 0)
{
    int seen = 0;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        // The post-increment means seen grows only on a text match, so nth skips earlier matches
        // and not unrelated buttons.
        if (button->text() == text && seen++ == nth) return button;
    }
    return nullptr;
}

// Clicks the button of the next message box that shows, from the event loop.
void AnswerNextMessageBox(QMessageBox::StandardButton answer, int* shown)
{
    // The timer has no parent and deletes itself, so it must be armed before the click that opens
    // the box. The box runs its own event loop, and the poll fires from inside it.
    auto* poll = new QTimer;
    // The lambda is not mutable, so its captured copies cannot change; a shared counter lets the
    // try count survive from one timeout to the next.
    auto tries = std::make_shared<int>(0);
    // A 10 ms interval with the limit of 500 tries gives up after about five seconds when no box
    // appears.
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, answer, shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            ++*shown;
            // Clicking the chosen standard button closes the box and returns control to the code
            // that opened it.
            box->button(answer)->click();
        }
        // The timer is removed after the first box it answers or when it gives up, so each call
        // answers at most one box.
        if (box || ++*tries > 500) poll->deleteLater();
    });
    poll->start();
}

class GetChannelsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture web server must be running before the collector is built from its roots; on
        // failure the server's error text is printed.
        ASSERT_TRUE(m_web.start()) << m_web.server().errorString().toStdString();
        // Built on the fixture server's roots, the collector's searches reach the local fixture
        // pages and not the real services.
        m_collector = std::make_unique<ChannelCollector>(m_web.roots());
        // The page keeps a reference to the collector, so the collector has to exist first and
        // outlive the page.
        m_page = std::make_unique<GetChannelsPage>(*m_collector);
        // A fixed size makes the screenshot taken later the same on every run.
        m_page->resize(1000, 560);
        m_page->show();
    }

    bool WaitFinished(QSignalSpy& finished)
    {
        // The wait is bounded at 60 seconds; wait returns true only if Finished arrives within
        // that time.
        return finished.wait(60000);
    }

    WebFixtureServer m_web;
    std::unique_ptr<ChannelCollector> m_collector;
    // Declared after m_collector, the page is destroyed first, which keeps its reference to the
    // collector valid during its own teardown.
    std::unique_ptr<GetChannelsPage> m_page;
};

} // namespace

TEST_F(GetChannelsPageTest, SearchButtonFillsTheListAndTheCounter)
{
    auto* keywords = m_page->findChild<QLineEdit*>();
    ASSERT_TRUE(keywords);
    EXPECT_EQ(keywords->placeholderText(), "seperate keywords with comma");
    // Two keywords separated by a comma, to be searched on every site.
    keywords->setText("anime music, ebooks");
    auto* sites = m_page->findChildren<QComboBox*>().first();
    sites->setCurrentText("all");
    QPushButton* search = Button(*m_page, "search");
    // The first "cancel" belongs to the search row; the single-page row's cancel is the second,
    // used later with nth 1.
    QPushButton* cancel = Button(*m_page, "cancel", 0);
    ASSERT_TRUE(search && cancel);
    // With no search running, cancel starts disabled.
    EXPECT_FALSE(cancel->isEnabled());
    // The spy is made before the click so that a Finished sent quickly is not missed.
    QSignalSpy finished(m_collector.get(), &ChannelCollector::Finished);
    search->click();
    // While the search runs, search is disabled and cancel enabled; the state flips back once
    // Finished arrives.
    EXPECT_FALSE(search->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    ASSERT_TRUE(WaitFinished(finished));
    EXPECT_TRUE(search->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    // The fixture pages hold eleven channels in all for these keywords.
    EXPECT_EQ(m_page->StatusText(), "11 channels found!");
    auto* list = m_page->findChild<QListView*>();
    EXPECT_EQ(list->model()->rowCount(), 11);
    // The site choice is kept after the search ends.
    EXPECT_EQ(sites->currentText(), "all");
    // The screenshot folder is created first, since saving into a folder that does not exist
    // fails.
    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    EXPECT_TRUE(m_page->grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/veldtan-getchannels.png")));

    // Deleting rows changes the counter's form.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    // Rows 0 and 2 are selected, so deleting leaves 11 − 2 = 9 rows.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    Button(*m_page, "delete selected")->click();
    EXPECT_EQ(list->model()->rowCount(), 9);
    EXPECT_EQ(m_collector->CounterText(), "# 9");
}

TEST_F(GetChannelsPageTest, CancelStopsTheRequestAndTellsTheCount)
{
    // The handler writes nothing back, so the request stays open until it is cancelled or times
    // out.
    ScriptedHttpPeer silent([](QTcpSocket*, const QByteArray&) {});
    ASSERT_TRUE(silent.listen());
    // Two links already in the list give the count reported after the cancel.
    m_collector->AddLinks({"irc://irc.kept.net/one", "irc://irc.kept.net/two"});
    // The second line edit on the page is the single-page address field.
    auto* address = m_page->findChildren<QLineEdit*>().at(1);
    address->setText(silent.url("/page"));
    QPushButton* parse = Button(*m_page, "parse single webpage");
    // The second "cancel" button belongs to the single-page row.
    QPushButton* cancel = Button(*m_page, "cancel", 1);
    parse->click();
    EXPECT_TRUE(cancel->isEnabled());
    // Polls for up to 200 × 50 ms = 10 s until the server has seen the request line, so the cancel
    // hits a request in flight.
    for (int i = 0; i < 200 && silent.requestLines().isEmpty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(silent.requestLines().size(), 1);
    // The spy is made only now, so it records just the Finished caused by the cancel.
    QSignalSpy finished(m_collector.get(), &ChannelCollector::Finished);
    cancel->click();
    ASSERT_TRUE(finished.wait(10000));
    // The status joins the cancel notice and the count of the two links already present.
    EXPECT_EQ(m_page->StatusText(), "cancelled!  -  2 channels found!");
    EXPECT_TRUE(parse->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(GetChannelsPageTest, OnlyWebAddressesAreParsed)
{
    auto* address = m_page->findChildren<QLineEdit*>().at(1);
    // A file URL is refused before any request is made.
    address->setText("file:///etc/passwd");
    Button(*m_page, "parse single webpage")->click();
    // Nothing is started for a refused address, so the single-page action is not running.
    EXPECT_FALSE(m_collector->IsRunning(ChannelCollector::SinglePage));
    EXPECT_EQ(m_page->StatusText(), "only http and https addresses can be parsed!");
}

TEST_F(GetChannelsPageTest, ExecuteAllAsksFirstAndOpensOnlyIrcLinks)
{
    QList<QUrl> opened;
    // The opener is replaced so no link is really launched; each URL is recorded and reported as
    // opened.
    m_page->SetLinkOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QStringList links;
    // Eight links, c0 to c7, on one network.
    for (int i = 0; i < 8; ++i)
        links << QStringLiteral("irc://irc.many.net/c%1").arg(i);
    m_collector->AddLinks(links);
    int shown = 0;
    // The answer must be armed before the click, since the click blocks in the modal question
    // until it is answered.
    AnswerNextMessageBox(QMessageBox::No, &shown);
    Button(*m_page, "execute all links")->click();
    // One question was shown, and No opened nothing.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(opened.isEmpty());

    // The same counter carries over, so after the second question it reads 2.
    AnswerNextMessageBox(QMessageBox::Yes, &shown);
    Button(*m_page, "execute all links")->click();
    EXPECT_EQ(shown, 2);
    // The opening may be spread over the event loop, so the test waits up to 10 s for all eight.
    for (int i = 0; i < 200 && opened.size() < 8; ++i)
        QTest::qWait(50);
    EXPECT_EQ(opened.size(), 8);
}

TEST_F(GetChannelsPageTest, ClosingThePageStopsItsSearch)
{
    ScriptedHttpPeer silent([](QTcpSocket*, const QByteArray&) {});
    ASSERT_TRUE(silent.listen());
    auto* address = m_page->findChildren<QLineEdit*>().at(1);
    address->setText(silent.url("/page"));
    Button(*m_page, "parse single webpage")->click();
    // The request must reach the silent server before the page is destroyed, or there would be
    // nothing in flight to stop.
    for (int i = 0; i < 200 && silent.requestLines().isEmpty(); ++i)
        QTest::qWait(50);
    QSignalSpy finished(m_collector.get(), &ChannelCollector::Finished);
    // Without the page's cancel the silent server would hold the request for its whole time-out.
    m_page.reset();
    // Finished may be sent during the page's destruction itself, so a signal already recorded
    // counts without waiting.
    ASSERT_TRUE(finished.size() == 1 || finished.wait(5000));
    // The second argument of Finished carries the WebOutcome, whose ending tells a cancel apart
    // from other endings.
    EXPECT_EQ(finished.first().at(1).value<WebOutcome>().Ending, WebOutcome::Cancelled);
    EXPECT_FALSE(m_collector->IsRunning(ChannelCollector::SinglePage));
}

TEST_F(GetChannelsPageTest, ExportedListImportsAgain)
{
    QTemporaryDir dir;
    // A file name with spaces in it.
    const QString path = dir.filePath("irc url list.txt");
    m_collector->AddLinks({"irc://irc.a.net/one", "irc://irc.b.net/two"});
    ASSERT_TRUE(m_page->ExportTo(path));
    // Removing both rows empties the list before the import.
    m_collector->RemoveRows({0, 1});
    EXPECT_EQ(m_collector->List().Count(), 0);
    ASSERT_TRUE(m_page->ImportFrom(path));
    // The import restores both links in the order they were exported.
    EXPECT_EQ(m_collector->List().Links(), QStringList({"irc://irc.a.net/one", "irc://irc.b.net/two"}));
    EXPECT_EQ(m_page->findChild<QListView*>()->model()->rowCount(), 2);
    EXPECT_EQ(m_collector->CounterText(), " # 2 ");

    // A file that cannot be read is told in a box and changes nothing.
    int shown = 0;
    // The box for the unreadable file is answered with OK from the event loop.
    AnswerNextMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(m_page->ImportFrom(dir.filePath("missing.txt")));
    EXPECT_EQ(shown, 1);
    // The failed import leaves the two imported links in place.
    EXPECT_EQ(m_collector->List().Count(), 2);
}

namespace {

// One case per file kind: the suffix for the test name, the object name of the radio button in the
// new-file dialog, and the add button's expected text.
struct AttachCase
{
    const char* name;
    const char* radio;
    const char* button;
};

class GetChannelsAttachTest : public ::testing::TestWithParam<AttachCase>
{
};

} // namespace

// In the editor's window the page adds its links to the open list, named after
// the file kind, and only while a file is open and no tool runs.
TEST_P(GetChannelsAttachTest, AddAllLinksGoesIntoTheOpenListOfItsKind)
{
    const AttachCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString links = dir.filePath(QStringLiteral("links.txt"));
    {
        QFile file(links);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Three CRLF-ended links on two hosts, written and closed before the import reads them.
        file.write("irc://irc.one.test/anime\r\nirc://irc.one.test/music\r\nirc://irc.two.test/books\r\n");
    }
    ChannelCollector collector;
    auto prompt = std::make_unique<ScriptedPrompt>();
    // A raw pointer is kept before ownership of the prompt moves into the window, so the test can
    // still script and inspect it.
    ScriptedPrompt* script = prompt.get();
    VeldtanWindow window(std::move(prompt));
    auto* page = new GetChannelsPage(collector);
    // Attaching places the page in the window's pages; the test expects it at index 1.
    AttachGetChannelsPage(window, page);
    EXPECT_EQ(window.Pages()->widget(1), page);
    ASSERT_TRUE(page->ImportFrom(links));

    QPushButton* add = nullptr;
    // Matched by prefix, because the full text names the file kind and changes once a file is
    // open.
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text().startsWith(QLatin1String("add all links"))) add = button;
    ASSERT_TRUE(add);
    // With no file open in the window the button is disabled.
    EXPECT_FALSE(add->isEnabled()) << "no file is open";

    // NewFile's dialog is answered by this one handler: it checks the case's radio button and
    // accepts.
    script->Dialogs = {[&c](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QLatin1String(c.radio))->setChecked(true);
        dialog.accept();
    }};
    ASSERT_TRUE(window.NewFile());
    // Once the file is open, the button names the file of that kind.
    EXPECT_EQ(add->text(), QLatin1String(c.button));
    ASSERT_TRUE(add->isEnabled());
    EXPECT_FALSE(window.FileModified());
    add->click();
    // The three links come from two hosts, and the database ends with two items holding three
    // channels in all.
    EXPECT_EQ(window.Database().Count(), 2);
    int channels = 0;
    for (int i = 0; i < window.Database().Count(); ++i)
        channels += window.Database().ItemAt(i)->ChannelCount();
    EXPECT_EQ(channels, 3);
    EXPECT_TRUE(window.FileModified());
    // No question was asked on the way.
    EXPECT_TRUE(script->Asked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GetChannelsAttachTest,
    ::testing::Values(AttachCase{"Xml", "newXml", "add all links to tarvik.xml (see first tab)"},
                      AttachCase{"Bottler", "newBottler", "add all links to servers.ini (see first tab)"}),
    [](const auto& info) { return std::string(info.param.name); });
