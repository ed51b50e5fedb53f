#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace quillon {

class QueueBackupsModel;
class QueuePreviewModel;
class UserPrompt;

// The "Restore Queue" form. "Select queue" lists the automatic back-ups,
// newest first; the selected one's requests show under "Preview" (network,
// channel, bot, description) without being queued. "Import" loads the
// selected back-up into the queue; "Delete" and "Delete all" ask first and
// never delete this run's back-up. "Display on startup" opens the form at
// start after a run that did not end in order; "Disable recovery (no auto
// backup)" stops the automatic back-ups. Both are stored at once.
class Trestoreform : public QDialog
{
    Q_OBJECT

public:
    struct Actions
    {
        // Loads a queue file into the queue.
        std::function<void(const QString&)> import;
        // Stores "displayonstartup" or "disablerecovery".
        std::function<void(const QString& key, bool on)> storeSwitch;
    };
    struct Options
    {
        QString folder;
        QString currentBackup;
        QString passphrase;
        bool displayOnStartup = true;
        bool disableRecovery = false;
    };

    Trestoreform(const Options& options, Actions actions, UserPrompt& prompt, QWidget* parent = nullptr);
    ~Trestoreform() override;

    // Selects the back-up of that file, if listed.
    void Select(const QString& path);
    QueueBackupsModel& Backups() { return *m_backups; }
    QueuePreviewModel& Preview() { return *m_preview; }
    QTreeView& BackupList() { return *m_list; }

    void ImportSelected();
    void DeleteSelected();
    void DeleteAll();

private:
    int SelectedRow() const;
    void SelectionChanged();

    Options m_options;
    Actions m_actions;
    UserPrompt& m_prompt;
    QueueBackupsModel* m_backups = nullptr;
    QueuePreviewModel* m_preview = nullptr;
    QTreeView* m_list = nullptr;
    QTreeView* m_previewList = nullptr;
    QLabel* m_outcome = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_deleteAll = nullptr;
};

} // namespace quillon
