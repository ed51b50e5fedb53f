/*
 * Hooks the settings command into the main window and passes applied settings on to the open
 * views. OpenSettings shows a short loading notice while the dialog reads the settings file, then
 * runs the dialog modally; after OK it asks the engine to apply what the dialog wrote, and reports
 * an ident server that failed to start. The engine's settingsApplied signal then drives
 * TakeNewSettings, which copies the timestamp format and the list colours into the message view,
 * the chat, the queue and whichever packet lists exist.
 */
#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingsform.h"
#include "irc/ui/chatwindows.h"
#include "common/ui/windowscolor.h"
#include "core/userprompt.h"
#include "irc/ui/messageview.h"
#include "netlist/actionsbracket.h"
#include "netlist/ui/informationwindow.h"
#include "offers/ui/packetlistpanel.h"
#include "offers/ui/packetsform.h"
#include "offers/ui/resultsform.h"
#include "queue/ui/queueview.h"

#include <QAction>
#include <QCoreApplication>

namespace quillon {

void Tmainform::BuildSettingsCommand()
{
    // The menu entry and the toolbar button run the same slot.
    for (const QString& name : {QStringLiteral("settings"), QStringLiteral("settingsButton")}) {
        QAction* action = Action(name);
        connect(action, &QAction::triggered, this, &Tmainform::OpenSettings);
        action->setEnabled(true);
    }
    // The views are refreshed by the engine's signal rather than by OpenSettings, so settings
    // applied by any other caller reach them as well.
    connect(&m_engine, &Engine::settingsApplied, this, &Tmainform::TakeNewSettings);
}

void Tmainform::OpenSettings()
{
    // The timed clean-up keeps off the networks while the dialog may edit them.
    ActionsBracket::Scope hold(m_engine.Actions());
    // The hold scope lasts until OpenSettings returns, so it covers both the dialog and
    // ApplySettings.
    std::unique_ptr<Tsettingsform> form;
    {
        // The notice exists only within this block, so it is destroyed before exec shows the
        // dialog.
        InformationWindow loading(QStringLiteral("Loading configuration file.."), this);
        // Only a notice: the settings dialog is the modal window here.
        loading.setModal(false);
        loading.show();
        // Paints the notice before the form's constructor reads the file. User input is excluded,
        // so no clicks are handled during the load.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        form = std::make_unique<Tsettingsform>(m_engine, m_prompt, m_networkEditor, this);
    }
    // Cancel skips ApplySettings. Nick, DNS and ignore edits made in the dialog have already been
    // written by then.
    if (form->exec() != QDialog::Accepted) return;
    const Engine::AppliedSettings applied = m_engine.ApplySettings();
    if (!applied.identError.isEmpty())
        m_prompt.tell(UserPrompt::Kind::Warning,
                      QStringLiteral("The ident server could not start: ") + applied.identError);
}

void Tmainform::TakeNewSettings()
{
    const Settings& settings = m_engine.CurrentSettings();
    m_messages->SetTimestampFormat(settings.timestampsformat);
    if (m_chat) m_chat->SetTimestampFormat(settings.timestampsformat);
    // color[0] is the high-priority colour. A value that cannot be read falls back to red.
    m_queue->SetHighPriorityColor(FromWindowsColor(settings.color[0], Qt::red));
    m_listColours = settings.color;
    const PacketListPanel::Colours colours = ListColours();
    // The packets and results forms may not exist, and only the existing ones receive the colours.
    if (m_packets) m_packets->Panel().SetColours(colours);
    if (m_results) m_results->Panel().SetColours(colours);
}

} // namespace quillon
