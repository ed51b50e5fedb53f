// The main window's part in links and manual adds: the engine's link face
// (the "URL link" dialog and the clipboard's text), the clipboard watcher
// and the "Manually add to queue" dialog.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "core/userprompt.h"
#include "netlist/networklist.h"
#include "queue/manualqueueform.h"
#include "queue/ui/manualadddialog.h"
#include "queue/ui/queueview.h"
#include "queue/ui/urllinkdialog.h"
#include "queue/xdcclink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

namespace quillon {

// The engine asks this window to choose a network for a link and to read the clipboard only
// through these two callbacks. The "manuallyAdd" action is looked up by name and used without a
// check, so it must already have been made.
void Tmainform::BuildLinkHandling()
{
    Engine::LinkFace face;
    face.chooseNetwork = [this](const XdccLink& link) { return ChooseLinkNetwork(link); };
    face.clipboardText = [] { return QApplication::clipboard()->text(); };
    m_engine.SetLinkFace(std::move(face));

    QAction* manuallyAdd = Action(QStringLiteral("manuallyAdd"));
    manuallyAdd->setStatusTip(QStringLiteral("Opens Manually add to queue dialog"));
    connect(manuallyAdd, &QAction::triggered, this, &Tmainform::ManuallyAdd);
    // The action is put in front of the queue's existing extra actions, not after them.
    m_queue->SetExtraActions(QList<QAction*>{manuallyAdd} + m_queue->ExtraActions());
    UpdateManualAddActions();
}

void Tmainform::WatchClipboard()
{
    // Without this guard, a second call would connect dataChanged twice and every copied link
    // would open twice.
    if (m_watchingClipboard) return;
    m_watchingClipboard = true;
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &Tmainform::ClipboardChanged);
}

void Tmainform::ClipboardChanged()
{
    // The flag also blocks direct calls made before WatchClipboard has run.
    if (!m_watchingClipboard) return;
    const QString text = QApplication::clipboard()->text();
    // Only text that IsClipboardLink accepts reaches the engine. It is trimmed so that spaces or a
    // line break copied with it are not part of the link.
    if (IsClipboardLink(text)) m_engine.OpenLink(text.trimmed(), Engine::LinkOrigin::Clipboard);
}

std::optional<QString> Tmainform::ChooseLinkNetwork(const XdccLink& link)
{
    // A test chooser answers directly, without raising or restoring the window.
    if (m_chooseLinkNetwork) return m_chooseLinkNetwork(link);
    // The link came from elsewhere: the window comes to the front with the question.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    UrlLinkDialog dialog(m_engine.Networks(), m_prompt, link, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Network();
}

ManualAddDialog* Tmainform::ManualAddWindow() const
{
    return m_manualAdd;
}

void Tmainform::ManuallyAdd()
{
    // An empty path means no network list file is open, so the command does nothing.
    if (m_engine.NetList().Path().isEmpty()) return;
    // Only one dialog exists at a time. WA_DeleteOnClose deletes it when it closes, and the
    // QPointer then turns null, so the next call builds a new one.
    if (m_manualAdd) {
        m_manualAdd->raise();
        m_manualAdd->activateWindow();
        return;
    }
    m_manualAdd = new ManualAddDialog(
        m_engine.Networks(), m_engine.CurrentSettings().onlyshowconnected,
        [this](const ManualQueueRequest& request) { return m_engine.ManualQueue(request); }, m_prompt, this);
    m_manualAdd->setAttribute(Qt::WA_DeleteOnClose);
    // open() is window-modal and returns at once; requests go to the engine through the callback
    // while the dialog stays up.
    m_manualAdd->open();
}

} // namespace quillon
