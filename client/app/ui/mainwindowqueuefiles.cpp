// The main window's queue file commands: Queue → Restore, Import and Export,
// the queue file named at start and the restore offer after a run that did
// not end in order.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "core/userprompt.h"
#include "queue/queuebackupsmodel.h"
#include "queue/queuefiles.h"
#include "queue/ui/restoreform.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

namespace quillon {

namespace {

// Shared by the import and export dialogs. Only export appends ".qvl" to a name typed without a
// suffix.
const QString kQueueFilter = QStringLiteral("Quillon Queue List (*.qvl)");

} // namespace

// The actions are found by object name. Restore passes an empty name, so OpenRestoreForm opens the
// form without preselecting a backup.
void Tmainform::BuildQueueFileCommands()
{
    QAction* restore = Action(QStringLiteral("queueRestore"));
    restore->setStatusTip(QStringLiteral("Opens Restore queue dialog"));
    restore->setEnabled(true);
    // Each trigger opens the one restore form again or refreshes it, rather than stacking a new
    // dialog.
    connect(restore, &QAction::triggered, this, [this] { OpenRestoreForm({}); });
    QAction* import = Action(QStringLiteral("queueImport"));
    import->setStatusTip(QStringLiteral("Imports Quillon queue list"));
    import->setEnabled(true);
    connect(import, &QAction::triggered, this, &Tmainform::ImportQueue);
    QAction* exportQueue = Action(QStringLiteral("queueExport"));
    exportQueue->setStatusTip(QStringLiteral("Exports Quillon queue list"));
    exportQueue->setEnabled(true);
    connect(exportQueue, &QAction::triggered, this, &Tmainform::ExportQueue);
}

void Tmainform::ImportQueue()
{
    const QString folder = m_engine.Home().BackupFolder();
    // When m_chooseFile is set it replaces the file dialog completely, and it is not given the
    // backup folder. It gets the caption, the filter, a save flag (false here) and a null
    // argument. An empty result means the choice was cancelled.
    const QString path = m_chooseFile
                             ? m_chooseFile(QStringLiteral("Import"), kQueueFilter, false, nullptr)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Import"), folder, kQueueFilter);
    if (path.isEmpty()) return;
    // The flag passed here is true, as in the restore form's import action; the queue file named
    // at start is loaded with false instead.
    m_engine.LoadQueueFile(path, true);
}

void Tmainform::ExportQueue()
{
    const QString folder = m_engine.Home().BackupFolder();
    // The replace question is asked below, for the name actually written.
    QString path = m_chooseFile ? m_chooseFile(QStringLiteral("Export"), kQueueFilter, true, nullptr)
                                : QFileDialog::getSaveFileName(this, QStringLiteral("Export"), folder, kQueueFilter,
                                                               nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled choice, or no queue file store, ends the export before any question is asked or
    // any file is touched.
    if (path.isEmpty() || !m_engine.QueueFileStore()) return;
    // "backup" becomes "backup.qvl", while "backup.old" keeps its own suffix and is written under
    // that name.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".qvl");
    // The default answer is No, so pressing Enter keeps the existing file.
    if (QFileInfo::exists(path) &&
        !m_prompt.askYesNo(UserPrompt::Kind::Confirmation,
                           path + QStringLiteral(" already exists.\nDo you want to replace it?"), false))
        return;
    m_engine.QueueFileStore()->SaveBinaryQueue(path);
}

// While the form exists, a later call only refreshes its backup list. The options and settings
// switches are captured only when the form is built, so settings changed in the meantime do not
// reach an open form.
Trestoreform* Tmainform::OpenRestoreForm(const QString& select)
{
    if (!m_restore) {
        const Settings& settings = m_engine.CurrentSettings();
        Trestoreform::Options options;
        options.folder = m_engine.Home().BackupFolder();
        options.currentBackup = m_engine.BackupFileName();
        options.passphrase = settings.cipherpassphrase;
        options.displayOnStartup = settings.displayonstartup;
        options.disableRecovery = settings.disablerecovery;
        Trestoreform::Actions actions;
        // The restore form imports through the same engine call, and with the same flag, as the
        // Queue → Import command.
        actions.import = [this](const QString& path) { m_engine.LoadQueueFile(path, true); };
        // The form reports a switch by key. Any key other than "disablerecovery" is stored into
        // displayonstartup.
        actions.storeSwitch = [this](const QString& key, bool on) {
            m_engine.StoreSwitch(key,
                                 key == QLatin1String("disablerecovery") ? &Settings::disablerecovery
                                                                         : &Settings::displayonstartup,
                                 on);
        };
        m_restore = new Trestoreform(options, std::move(actions), m_prompt, this);
        // Closing the form deletes it, and the next call then builds a fresh one from the current
        // settings.
        m_restore->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_restore->Backups().Refresh();
    }
    // The backup is selected after the refresh, so a backup written since the form was last shown
    // can be found.
    if (!select.isEmpty()) m_restore->Select(select);
    m_restore->show();
    m_restore->raise();
    // Raising and activating brings back a form that already exists but is hidden behind the main
    // window.
    m_restore->activateWindow();
    return m_restore;
}

Trestoreform* Tmainform::RestoreForm() const
{
    // Returns null when no restore form is open.
    return m_restore.data();
}

// The queue file named at start is loaded before the restore offer. The offer appears only when
// the engine reports a backup from a run that did not end in order and displayonstartup is set,
// and that backup is preselected.
void Tmainform::StartQueueFiles()
{
    if (!m_startQueueFile.isEmpty()) m_engine.LoadQueueFile(m_startQueueFile, false);
    const QString unclean = m_engine.UncleanBackup();
    if (!unclean.isEmpty() && m_engine.CurrentSettings().displayonstartup) OpenRestoreForm(unclean);
}

} // namespace quillon
