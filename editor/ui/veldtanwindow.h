#pragma once

#include "db/veldtandb.h"
#include "formats/serverfiles.h"
#include "tools/bulktools.h"
#include "tools/hostlookup.h"
#include "ui/editorprompt.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTabWidget;

namespace quillon::veldtan {

class ListCleanerPage;
class ServerFilePage;
struct NetworkFields;

// The editor's one window: the file and edit commands, the "server file",
// "get channels" and "list cleaner" pages and the status line. It holds the
// database and its file, the page-modified mark for edits on the network
// page, and asks before any command would lose unsaved edits or changes.
class VeldtanWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Without a prompt the window asks through message boxes and dialogs.
    explicit VeldtanWindow(std::unique_ptr<EditorPrompt> prompt = nullptr, QWidget* parent = nullptr);
    ~VeldtanWindow() override;

    // Puts the "get channels" page into its tab; the window owns it then.
    void SetGetChannelsPage(QWidget* page);
    // The resolver of the list cleaner; the system's DNS servers by default.
    void SetHostLookup(std::unique_ptr<HostLookup> lookup);

    TVeldtanDB& Database() { return m_db; }
    ServerFiles& Files() { return m_files; }
    // For tools that changed the database outside the window (links added
    // from the web): marks the file modified, refills the list, shows the count.
    void DatabaseChangedByTool();

    // "Save changes to server?" when the network page holds edits; false when
    // the user cancels or the page cannot be saved. Tools that change the
    // database ask it first.
    bool ResolvePageEdits();

    bool PageModified() const { return m_pageModified; }
    bool FileModified() const { return m_files.Modified(); }
    bool ToolRunning() const { return m_busy; }
    QString StatisticsText() const;
    QString ActivityText() const;
    QAction* Action(const QString& objectName) const;
    ServerFilePage* Page() const { return m_serverFile; }
    ListCleanerPage* Cleaner() const { return m_cleaner; }
    QTabWidget* Pages() const { return m_pages; }

    // The commands, as the menus and buttons run them. Those that can fail
    // or be cancelled say whether they went through.
    bool OpenFile(const QString& path, bool append);
    bool NewFile();
    bool Open();
    bool Append();
    bool CloseFile();
    bool Save();
    bool SaveAs();
    void DumpDatabase();
    void CreateLinkList();
    void ModifyAllNetworks();
    void CloneNetworks();
    void Search();
    void SearchNext();
    void About();
    void AddNetwork();
    void DeleteNetworks();
    bool SaveNetwork();
    void AddChannel();
    void EditChannel();
    void DeleteChannels();
    // "clean" of the list cleaner page; returns when the run has ended.
    void Clean();
    void CancelClean();

signals:
    // A file was opened, made or closed, or a tool started or ended: pages
    // that add to the database update their commands.
    void fileStateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddAction(QMenu* menu, const char* name, const QString& text, std::function<void()> command,
                       const QKeySequence& shortcut = {});
    // "Save changes to serverlist?": false when the user cancels or the save fails.
    bool ResolveFileChanges();
    void DropPageEdits();
    void CurrentRowChanged(int row);
    void SelectRow(int row);
    void ShowItem(int row);
    void FillList(int select);
    void ShowFileState();
    void ShowStatistics();
    void UpdateCommands();
    void SetBusy(bool busy);
    void ShowFound(const TVeldtanDB::FindResult& found);
    void ShowFailure(const ServerFiles::Outcome& outcome);
    bool BottlerMode() const { return m_files.CurrentMode() == ServerFiles::Mode::Bottler; }

    std::unique_ptr<EditorPrompt> m_prompt;
    TVeldtanDB m_db;
    ServerFiles m_files;
    std::unique_ptr<HostLookup> m_lookup;
    ListSearch m_search;
    QTabWidget* m_pages;
    ServerFilePage* m_serverFile;
    QWidget* m_getChannels;
    ListCleanerPage* m_cleaner;
    QLabel* m_statistics;
    QLabel* m_activity;
    QLabel* m_marks;
    QProgressBar* m_progress;
    QList<QAction*> m_fileActions;    // need an open file
    QList<QAction*> m_commandActions; // off while a tool runs
    int m_shownRow = -1;
    bool m_pageModified = false;
    bool m_busy = false;
    bool m_cancelClean = false;
    bool m_closeAfterRun = false;
};

} // namespace quillon::veldtan
