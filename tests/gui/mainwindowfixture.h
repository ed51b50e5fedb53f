#pragma once

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "core/userprompt.h"
#include "support/tempdir.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillon {
class TXiRCRequest;
class TxIrcChannel;
class TxIrcNetwork;
}

namespace quillon::test {

// settings.ini that starts without the first-start wizards.
inline const QByteArray kNoWizards = "[settings]\nfirststart=0\nsecondstart=0\n";

// Answers every question with Yes and keeps them.
class YesPrompt : public DefaultAnswerPrompt
{
public:
    bool askYesNo(Kind, const QString& text, bool) override
    {
        asked.append(text);
        return true;
    }
};

// A main window over a real engine on a fresh data home. The settings file
// can be written before the engine starts; questions take their default
// answers; the first-start wizard does not run unless a test asks for it.
class MainWindowFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    // settingsIni: the text of ini/settings.ini (none: the defaults).
    void Open(const QByteArray& settingsIni = {});
    // A network with one joined-looking channel, in the list and the tree.
    std::shared_ptr<TxIrcChannel> AddChannel(const QString& network, const QString& channel);
    // A request for a pack of a bot in that channel.
    std::shared_ptr<TXiRCRequest> Queue(const std::shared_ptr<TxIrcChannel>& channel, const QString& bot,
                                        const QString& packNo, const QString& size = QStringLiteral("1.0M"));
    static void Settle();
    // Saves a picture of the window under the screenshots folder.
    void SaveScreenshot(QWidget& widget, const QString& name);

    TempDir dir;
    DefaultAnswerPrompt prompt;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Tmainform> window;
};

// Runs work on the modal dialog that shows next (a dialog's exec() blocks
// the test until then).
void WhenModalShows(std::function<void(QWidget*)> work);

} // namespace quillon::test
