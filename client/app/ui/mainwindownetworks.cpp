// The main window's part in editing the network list: the tree's Add, Edit
// and Remove items, the panel's "Add" and "List" tool buttons and the File
// menu's network list commands, all through one NetworkListEditor.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "irc/txircnetwork.h"
#include "netlist/actionsbracket.h"
#include "netlist/networkcleanup.h"
#include "netlist/networklist.h"
#include "netlist/ui/cleanupdialog.h"
#include "netlist/ui/networklisteditor.h"
#include "netlist/ui/networktreeview.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>

namespace quillon {

// All editing goes through one NetworkListEditor, which works only through what is given here: the
// engine's list, removals and prompt, hold and release of the engine's actions, a way to switch
// the window's controls off, and a file picker. m_tree and m_networkDock must already exist.
void Tmainform::BuildNetworkEditing(QMenu& addMenu, QMenu& listMenu)
{
    NetworkListEditor::Program program;
    program.list = &m_engine.NetList();
    program.removal = &m_engine.Removals();
    program.prompt = &m_prompt;
    program.holdActions = [this] { m_engine.Actions().Hold(); };
    program.releaseActions = [this] { m_engine.Actions().Release(); };
    // This switches off every part that takes commands: the menu bar, each QToolBar child, the
    // network dock, the bottom tabs and the central widget, if there is one. Passing true turns
    // them all back on.
    program.setWindowEnabled = [this](bool enabled) {
        menuBar()->setEnabled(enabled);
        for (QToolBar* bar : findChildren<QToolBar*>())
            bar->setEnabled(enabled);
        m_networkDock->setEnabled(enabled);
        m_bottomTabs->setEnabled(enabled);
        if (centralWidget()) centralWidget()->setEnabled(enabled);
    };
    // QFileDialog gives an empty string when the user cancels, and the editor receives that as the
    // result.
    program.chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("Network lists (*.xml);;All files (*)");
        return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Export network list"), {}, filter)
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Import network list"), {}, filter);
    };
    m_networkEditor = new NetworkListEditor(std::move(program), this);
    m_tree->SetEditor(m_networkEditor);
    // The new network is found again by name in the engine's list, so the tree selects the node
    // stored there.
    connect(m_networkEditor, &NetworkListEditor::networkAdded, this,
            [this](const QString& name) { m_tree->SelectNetwork(m_engine.NetList().FindNetwork(name)); });

    // Items are taken by position in the Add menu: 0 adds a network, 1 a server and 2 a channel,
    // the last two for the network of the current selection.
    const auto actions = addMenu.actions();
    const auto selected = [this] { return m_tree->NetworkOfSelection(); };
    connect(actions.value(0), &QAction::triggered, m_networkEditor, &NetworkListEditor::AddNetworkCommand);
    connect(actions.value(1), &QAction::triggered, m_networkEditor,
            [this, selected] { m_networkEditor->AddServerCommand(selected()); });
    connect(actions.value(2), &QAction::triggered, m_networkEditor,
            [this, selected] { m_networkEditor->AddChannelCommand(selected()); });
    // Server and Channel need a selected node.
    connect(&addMenu, &QMenu::aboutToShow, this, [actions, selected] {
        // The enabled state is computed again each time the menu opens, so it follows whatever is
        // selected at that moment.
        const bool any = selected() != nullptr;
        actions.value(1)->setEnabled(any);
        actions.value(2)->setEnabled(any);
    });
    // All items start enabled. aboutToShow then turns Server and Channel off when nothing is
    // selected.
    for (QAction* action : actions)
        action->setEnabled(true);

    // Items are matched by their text. Any item other than "Import" and "Export" is skipped and
    // keeps its enabled state.
    for (QAction* action : listMenu.actions()) {
        if (action->text() == QLatin1String("Import"))
            connect(action, &QAction::triggered, m_networkEditor, &NetworkListEditor::ImportCommand);
        else if (action->text() == QLatin1String("Export"))
            connect(action, &QAction::triggered, m_networkEditor, &NetworkListEditor::ExportCommand);
        else
            continue;
        action->setEnabled(true);
    }
}

void Tmainform::BuildNetworkListFileMenu()
{
    // The File menu items call the same editor as the panel's List menu, so BuildNetworkEditing
    // must run first. Otherwise m_networkEditor is still null when it is connected here.
    QAction* import = Action(QStringLiteral("listImport"));
    import->setEnabled(true);
    connect(import, &QAction::triggered, m_networkEditor, &NetworkListEditor::ImportCommand);
    QAction* exportList = Action(QStringLiteral("listExport"));
    exportList->setEnabled(true);
    connect(exportList, &QAction::triggered, m_networkEditor, &NetworkListEditor::ExportCommand);
    QAction* cleanUp = Action(QStringLiteral("listCleanUp"));
    cleanUp->setEnabled(true);
    connect(cleanUp, &QAction::triggered, this, &Tmainform::OpenCleanupDialog);
}

void Tmainform::OpenCleanupDialog()
{
    // The engine's actions stay held by this scope for as long as the modal dialog runs.
    ActionsBracket::Scope hold(m_engine.Actions());
    // The dialog gets its starting options from the current settings each time it asks. Its run
    // callback does the clean-up with the options the user edited.
    CleanupDialog dialog([this] { return CleanUpOptions::FromSettings(m_engine.CurrentSettings(), {}); },
                         [this](CleanUpOptions& options) {
                             // The timer's own run waits while this one works.
                             if (!m_engine.Actions().BeginAction()) return;
                             // This runs only after BeginAction succeeded, and EndAction follows
                             // it. If BeginAction is refused, the run is skipped and nothing has
                             // to be ended.
                             m_engine.CleanUp().CleanUpEmptyChannels(options);
                             m_engine.Actions().EndAction();
                         },
                         this);
    dialog.exec();
}

} // namespace quillon
