#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "core/userprompt.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace quillon;

namespace {

TEST(MainWindow, ShowsTheBannerInTheMessagesTab)
{
    test::TempDir dir;
    DefaultAnswerPrompt prompt;
    Engine engine(DataHome(dir.filePath("home")), prompt);
    Tmainform window(engine);
    ASSERT_TRUE(engine.Start());
    window.setWindowTitle(engine.Caption());
    window.show();
    QCoreApplication::processEvents();

    auto* messages = window.findChild<QPlainTextEdit*>();
    ASSERT_NE(messages, nullptr);
    EXPECT_TRUE(messages->toPlainText().contains("[QUILLON v2.2.0.0 (20/02/2005)]"));
    EXPECT_EQ(window.windowTitle(), "[Quillon] - tarvik.xml");

    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/mainwindow.png")));
}

} // namespace
