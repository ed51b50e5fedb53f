/*
 * Drives the queue's export, import and restore paths through the main window and checks which
 * requests end up in the download queue. The fixture adds three helpers to MainWindowFixture,
 * which supplies engine, window, dir and prompt. One writes a back-up of an earlier run and then
 * empties the live queue. One waits until the queue file store's loads finish. One lists the queue
 * as text. Tests trigger named window actions, answer the file chooser with a lambda, and read
 * prompt.told and prompt.asked for the messages and questions shown. The restore tests rely on the
 * earlier back-up being an hour older than this run's own back-up.
 */
#include "gui/mainwindowfixture.h"

#include "core/stringcipher.h"
#include "irc/txircchannel.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuebackupsmodel.h"
#include "queue/queuefile.h"
#include "queue/queuefiles.h"
#include "queue/queuepreviewmodel.h"
#include "offers/txircpack.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"
#include "queue/ui/restoreform.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Queue-file helpers shared by the tests below; all state lives in the base fixture.
class QueueFilesWindowTest : public MainWindowFixture
{
protected:
    // Pumps the event loop while the store reports a load in progress. The 100000-turn cap makes a
    // stuck load fail the assertion instead of hanging the run.
    void WaitForLoads()
    {
        for (int turn = 0; turn < 100000 && engine->QueueFileStore()->Loading(); ++turn)
            QCoreApplication::processEvents();
        // Reached after the cap as well, so a load that never ended is reported here rather than
        // later as a wrong queue.
        ASSERT_FALSE(engine->QueueFileStore()->Loading());
        // Called after loading ends and before the queue or its view is read.
        Settle();
    }

    // Lists each request as its bot nick, a space and its pack number, in snapshot order. For
    // example, Bot's packs #1 and #2 read as {"Bot #1", "Bot #2"}.
    QStringList Requests() const
    {
        QStringList rows;
        for (const auto& request : engine->Downloads().Queue().Requests().Snapshot())
            rows << request->BotNick() + QLatin1Char(' ') + request->Pack->PackNo;
        return rows;
    }

    // A back-up of an earlier run with these packs, written an hour ago.
    QString OldBackup(const QStringList& packs)
    {
        // Each pack is queued on its own network and channel, so the preview can be checked by
        // network and bot.
        auto channel = AddChannel(QStringLiteral("oldnet"), QStringLiteral("#old"));
        for (const QString& pack : packs)
            Queue(channel, QStringLiteral("OldBot"), pack);
        // Written into the engine's back-up folder, so the restore form lists it beside this run's
        // own back-up.
        const QString path = engine->Home().BackupFolder() + QStringLiteral("back_earlier.qvl");
        EXPECT_TRUE(SaveBinaryQueue(path, engine->Downloads().Queue().Requests(),
                                    engine->CurrentSettings().cipherpassphrase)
                        .Written);
        // The packs were needed only for the save. Removing them leaves the live queue empty, so
        // later requests come only from the test or from an import.
        engine->Downloads().Queue().RemoveRequests(engine->Downloads().Queue().Requests().Snapshot());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // Setting the modification time an hour back makes this file older than this run's
        // back-up, which the form lists first. The file is opened only so its time can be set.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        return path;
    }
};

TEST_F(QueueFilesWindowTest, ExportThenImportBringsTheQueueBackAndConfirms)
{
    Open(kNoWizards);
    auto channel = AddChannel(QStringLiteral("net"), QStringLiteral("#xdcc"));
    Queue(channel, QStringLiteral("Bot"), QStringLiteral("#1"));
    Queue(channel, QStringLiteral("Bot"), QStringLiteral("#2"));
    // The status tips of the three queue actions are checked as shown text.
    EXPECT_EQ(window->Action(QStringLiteral("queueImport"))->statusTip(), QStringLiteral("Imports Quillon queue list"));
    EXPECT_EQ(window->Action(QStringLiteral("queueExport"))->statusTip(), QStringLiteral("Exports Quillon queue list"));
    EXPECT_EQ(window->Action(QStringLiteral("queueRestore"))->statusTip(), QStringLiteral("Opens Restore queue dialog"));

    const QString chosen = dir.filePath(QStringLiteral("mine"));
    QString offered;
    // Records the filter string the window offers and answers with a name that has no extension.
    window->SetFileChooser([&](const QString&, const QString& filters, bool, QString*) {
        offered = filters;
        return chosen;
    });
    window->Action(QStringLiteral("queueExport"))->trigger();
    EXPECT_EQ(offered, QStringLiteral("Quillon Queue List (*.qvl)"));
    // The default extension is added.
    const QString written = chosen + QStringLiteral(".qvl");
    ASSERT_TRUE(QFileInfo::exists(written));

    // Emptying the queue makes every request seen afterwards come from the import.
    engine->Downloads().Queue().RemoveRequests(engine->Downloads().Queue().Requests().Snapshot());
    ASSERT_TRUE(Requests().isEmpty());
    QStringList log;
    // The log is gathered only to explain a failure of the final check.
    QObject::connect(engine.get(), &Engine::messageLogged, [&log](const QString& text) { log << text; });
    window->SetFileChooser([&](const QString&, const QString&, bool, QString*) { return written; });
    window->Action(QStringLiteral("queueImport"))->trigger();
    // Import loads through the queue file store without blocking, so the queue is read only after
    // loading ends.
    WaitForLoads();
    EXPECT_EQ(Requests(), (QStringList{"Bot #1", "Bot #2"}));
    // The queue view's model gets one row per imported request.
    EXPECT_EQ(window->Queue().model()->rowCount(), 2);
    EXPECT_TRUE(prompt.told.contains(QStringLiteral("Queue successfully loaded from ") + written))
        << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QueueFilesWindowTest, TheRestoreFormPreviewsImportsAndKeepsThisRunsBackup)
{
    Open(kNoWizards);
    const QString old = OldBackup({QStringLiteral("#7"), QStringLiteral("#8")});
    auto channel = AddChannel(QStringLiteral("net"), QStringLiteral("#xdcc"));
    Queue(channel, QStringLiteral("Bot"), QStringLiteral("#1"));
    // This run's back-up must exist before the form opens, since the form lists it as the current
    // entry.
    ASSERT_TRUE(QFileInfo::exists(engine->BackupFileName()));

    window->Action(QStringLiteral("queueRestore"))->trigger();
    Trestoreform* form = window->RestoreForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Restore Queue"));
    // Two rows: this run's back-up and the hour-old file from OldBackup.
    ASSERT_EQ(form->Backups().rowCount(), 2);
    // Newest first: this run's back-up, which cannot be deleted.
    EXPECT_TRUE(form->Backups().IsCurrent(0));
    EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled());
    // The preview starts on the current back-up, which holds the one pack queued here.
    EXPECT_EQ(form->Preview().rowCount(), 1);

    // Selecting the older file enables Delete and switches the preview to its two packs, so row 0
    // shows network oldnet and row 1 shows bot OldBot.
    form->Select(old);
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled());
    ASSERT_EQ(form->Preview().rowCount(), 2);
    EXPECT_EQ(form->Preview().data(form->Preview().index(0, QueuePreviewModel::NetworkColumn)).toString(),
              QStringLiteral("oldnet"));
    EXPECT_EQ(form->Preview().data(form->Preview().index(1, QueuePreviewModel::BotColumn)).toString(),
              QStringLiteral("OldBot"));
    // Previewing queued nothing.
    EXPECT_EQ(Requests(), QStringList{"Bot #1"});
    SaveScreenshot(*form, QStringLiteral("restoreform"));

    // Import appends the older back-up's packs after the request already queued; it does not
    // replace it.
    form->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
    WaitForLoads();
    EXPECT_EQ(Requests(), (QStringList{"Bot #1", "OldBot #7", "OldBot #8"}));

    // The default answer to both questions is No: nothing goes.
    form->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    form->findChild<QPushButton*>(QStringLiteral("deleteAllButton"))->click();
    EXPECT_TRUE(QFileInfo::exists(old));
    // The two confirmations are the last two entries of prompt.asked, in click order.
    ASSERT_GE(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[prompt.asked.size() - 2].startsWith(QStringLiteral("Are you sure you want to delete the backup back_earlier.qvl")));
    EXPECT_TRUE(prompt.asked.last().startsWith(QStringLiteral("Are you sure you want to delete all backups?")));

    // These check boxes write to the engine settings at once. The settings file shows
    // disablerecovery=1 without any OK being pressed.
    form->findChild<QCheckBox*>(QStringLiteral("disableRecovery"))->setChecked(true);
    EXPECT_TRUE(engine->CurrentSettings().disablerecovery);
    form->findChild<QCheckBox*>(QStringLiteral("displayOnStartup"))->setChecked(false);
    EXPECT_FALSE(engine->CurrentSettings().displayonstartup);
    EXPECT_TRUE(dir.read(QStringLiteral("home/ini/settings.ini")).contains("disablerecovery=1"))
        << dir.read(QStringLiteral("home/ini/settings.ini")).constData();
}

TEST_F(QueueFilesWindowTest, DeletingAskedForWithYesSparesOnlyThisRunsBackup)
{
    Open(kNoWizards);
    const QString old = OldBackup({QStringLiteral("#7")});
    const QString older = engine->Home().BackupFolder() + QStringLiteral("back_older.qvl");
    // A copy of the first back-up, so the folder now holds three files: older, old, and this run's
    // back-up.
    ASSERT_TRUE(QFile::copy(old, older));
    auto channel = AddChannel(QStringLiteral("net"), QStringLiteral("#xdcc"));
    Queue(channel, QStringLiteral("Bot"), QStringLiteral("#1"));
    // The form gets its own YesPrompt, so deletions here are confirmed, and yes.asked counts the
    // questions.
    YesPrompt yes;
    // The form is built directly from options, not through the window: the folder to list, the
    // back-up to protect and the passphrase for reading previews.
    Trestoreform::Options options;
    options.folder = engine->Home().BackupFolder();
    options.currentBackup = engine->BackupFileName();
    options.passphrase = DefaultCipherPassphrase();
    Trestoreform form(options, {}, yes);
    form.Select(older);
    form.DeleteSelected();
    EXPECT_FALSE(QFileInfo::exists(older));
    // DeleteAll removes old but keeps this run's back-up, so one row remains. Two questions were
    // asked in all, one for each delete call.
    form.DeleteAll();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(engine->BackupFileName()));
    EXPECT_EQ(form.Backups().rowCount(), 1);
    EXPECT_EQ(yes.asked.size(), 2);
}

TEST_F(QueueFilesWindowTest, AfterAnUncleanEndTheFormOpensWithThatRunsBackup)
{
    // The last run left its marker and its back-up behind.
    dir.write(QStringLiteral("home/ini/settings.ini"), kNoWizards);
    Open(kNoWizards);
    const QString old = OldBackup({QStringLiteral("#7")});
    // The window goes before the engine, and both are gone before the marker is written, so the
    // next Open reads the marker at start.
    window.reset();
    engine->Shutdown();
    engine.reset();
    // A leftover running marker naming a back-up, one path and a newline, is what the next start
    // sees as an unclean end.
    dir.write(QStringLiteral("home/ini/running"), old.toUtf8() + '\n');

    Open(kNoWizards);
    // UncleanBackup reports the path taken from the marker.
    EXPECT_EQ(engine->UncleanBackup(), old);
    // Showing the window opens the restore form on that back-up; its preview holds its one pack.
    window->FormShow();
    Trestoreform* form = window->RestoreForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Preview().rowCount(), 1);
    // Nothing is loaded unasked.
    EXPECT_TRUE(Requests().isEmpty());
}

TEST_F(QueueFilesWindowTest, AQueueFileNamedAtStartIsLoadedAtTheFirstShowing)
{
    Open(kNoWizards);
    const QString old = OldBackup({QStringLiteral("#7"), QStringLiteral("#9")});
    // The file is named before the first showing. FormShow starts the load, hence the wait after
    // it.
    window->SetStartQueueFile(old);
    window->FormShow();
    WaitForLoads();
    EXPECT_EQ(Requests(), (QStringList{"OldBot #7", "OldBot #9"}));
    // A clean start offers no restore.
    EXPECT_EQ(window->RestoreForm(), nullptr);
}

} // namespace
