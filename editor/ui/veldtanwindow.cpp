/*
 * Implements the main window, which ties the network database, the file handler and the three
 * pages together. Each command first checks m_busy and, where needed, whether a file is open. All
 * questions, dialogs and file names go through the prompt object, so the flow can run without real
 * message boxes. Two modified marks are kept apart: m_pageModified for unsaved edits to the
 * network shown at m_shownRow, and the file handler's own modified flag. ResolvePageEdits and
 * ResolveFileChanges must settle these marks before anything replaces the page or the file. Long
 * runs set m_busy, and UpdateCommands uses it to switch commands off while events are still
 * processed.
 */
#include "ui/veldtanwindow.h"

#include "core/stringcipher.h"
#include "formats/characterreferences.h"
#include "tools/dnshostlookup.h"
#include "tools/listcleaner.h"
#include "tools/networkedit.h"
#include "ui/channeldialog.h"
#include "ui/clonedialog.h"
#include "ui/listcleanerpage.h"
#include "ui/modifyalldialog.h"
#include "ui/networkdialog.h"
#include "ui/newfiledialog.h"
#include "ui/searchdialog.h"
#include "ui/serverfilepage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>

namespace quillon::veldtan {

namespace {

const QString kProgramCaption = QStringLiteral("Veldtan2 beta 0.93");
const QString kSaveChangesTitle = QStringLiteral("Save changes?");
const QString kInformation = QStringLiteral("Information");
// The open and append dialogs' types: both kinds first, then each, then anything.
const QString kOpenFilters = QStringLiteral(
    "all supported file types (tarvik.xml;servers.ini)|*.xml;*.ini|"
    "quillon server file (tarvik.xml)|tarvik.xml|"
    "bottler server file (servers.ini)|servers.ini|"
    "all files (*.*)|*");
// SaveAs maps the type index returned by the save dialog through these values.
enum SaveType { CurrentXmlType = 0, OlderXmlType = 1, BottlerType = 2 };

// Appends the suffix unless the file already has it, in any letter case. For example, "list.XML"
// with "xml" stays as it is, "list" becomes "list.xml", and "list.ini" with "xml" becomes
// "list.ini.xml".
QString WithSuffix(const QString& path, const QString& suffix)
{
    return QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0 ? path : path + u'.' + suffix;
}

} // namespace

VeldtanWindow::VeldtanWindow(std::unique_ptr<EditorPrompt> prompt, QWidget* parent)
    : QMainWindow(parent)
    , m_prompt(prompt ? std::move(prompt) : std::make_unique<MessageBoxEditorPrompt>(this))
    , m_files(m_db, DefaultCipherPassphrase())
    , m_lookup(std::make_unique<DnsHostLookup>(DnsHostLookup::SystemServers()))
    , m_pages(new QTabWidget(this))
    , m_serverFile(new ServerFilePage)
    , m_getChannels(new QWidget)
    , m_cleaner(new ListCleanerPage)
    , m_statistics(new QLabel(this))
    , m_activity(new QLabel(this))
    , m_marks(new QLabel(this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("veldtanWindow"));
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("Tahoma"), windowFont.family()});
    setFont(windowFont);

    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->addTab(m_serverFile, QStringLiteral("server file"));
    m_pages->addTab(m_getChannels, QStringLiteral("get channels"));
    m_pages->addTab(m_cleaner, QStringLiteral("list cleaner"));
    setCentralWidget(m_pages);

    m_statistics->setObjectName(QStringLiteral("statistics"));
    m_activity->setObjectName(QStringLiteral("activity"));
    m_marks->setObjectName(QStringLiteral("marks"));
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setMaximumWidth(160);
    // The mark label is made wide enough for both marks at once, so the status bar does not shift
    // when they appear.
    m_marks->setMinimumWidth(m_marks->fontMetrics().horizontalAdvance(QStringLiteral("network edited, file modified")));
    m_progress->setVisible(false);
    statusBar()->addWidget(m_statistics, 1);
    statusBar()->addWidget(m_activity);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_marks);
    m_statistics->setText(QStringLiteral("0 servers total - 0 disabled  #  0 channels total - 0 require a key!"));

    BuildMenus();

    QListWidget* list = m_serverFile->NetworkList();
    connect(list, &QListWidget::currentRowChanged, this, &VeldtanWindow::CurrentRowChanged);
    // Edits count only while a network is shown; with m_shownRow at -1, changes to the cleared
    // page are ignored.
    connect(m_serverFile, &ServerFilePage::edited, this, [this] {
        if (m_shownRow < 0) return;
        m_pageModified = true;
        ShowFileState();
    });
    connect(m_serverFile, &ServerFilePage::addNetworkClicked, this, &VeldtanWindow::AddNetwork);
    connect(m_serverFile, &ServerFilePage::deleteNetworkClicked, this, &VeldtanWindow::DeleteNetworks);
    connect(m_serverFile, &ServerFilePage::saveNetworkClicked, this, &VeldtanWindow::SaveNetwork);
    connect(m_serverFile, &ServerFilePage::addChannelClicked, this, &VeldtanWindow::AddChannel);
    connect(m_serverFile, &ServerFilePage::editChannelClicked, this, &VeldtanWindow::EditChannel);
    connect(m_serverFile, &ServerFilePage::deleteChannelsClicked, this, &VeldtanWindow::DeleteChannels);
    connect(m_cleaner, &ListCleanerPage::cleanClicked, this, &VeldtanWindow::Clean);
    connect(m_cleaner, &ListCleanerPage::cancelClicked, this, &VeldtanWindow::CancelClean);

    resize(900, 600);
    ShowFileState();
    UpdateCommands();
}

VeldtanWindow::~VeldtanWindow() = default;

QAction* VeldtanWindow::AddAction(QMenu* menu, const char* name, const QString& text, std::function<void()> command,
                                  const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The command is moved into the lambda, so each action owns its own copy.
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return action;
}

void VeldtanWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&file"));
    QAction* newFile = AddAction(file, "fileNew", QStringLiteral("&new"), [this] { NewFile(); }, QKeySequence::New);
    QAction* open = AddAction(file, "fileOpen", QStringLiteral("&open..."), [this] { Open(); }, QKeySequence::Open);
    QAction* append = AddAction(file, "fileAppend", QStringLiteral("&append..."), [this] { Append(); });
    QAction* close = AddAction(file, "fileClose", QStringLiteral("&close"), [this] { CloseFile(); });
    QAction* save = AddAction(file, "fileSave", QStringLiteral("&save"), [this] { Save(); }, QKeySequence::Save);
    QAction* saveAs = AddAction(file, "fileSaveAs", QStringLiteral("s&ave as..."), [this] { SaveAs(); });
    file->addSeparator();
    QAction* dump = AddAction(file, "fileDump", QStringLiteral("&dump internal database"), [this] { DumpDatabase(); });
    QAction* links =
        AddAction(file, "fileCreateLinks", QStringLiteral("c&reate irc url list"), [this] { CreateLinkList(); });
    file->addSeparator();
    AddAction(file, "fileExit", QStringLiteral("&exit"), [this] { QMainWindow::close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&edit"));
    QAction* modify =
        AddAction(edit, "editModifyAll", QStringLiteral("&modify all networks..."), [this] { ModifyAllNetworks(); });
    QAction* clone = AddAction(edit, "editClone", QStringLiteral("&clone networks..."), [this] { CloneNetworks(); });
    edit->addSeparator();
    QAction* search =
        AddAction(edit, "editSearch", QStringLiteral("&search..."), [this] { Search(); }, QKeySequence::Find);
    QAction* next = AddAction(edit, "editSearchNext", QStringLiteral("search &next"), [this] { SearchNext(); },
                              QKeySequence(Qt::CTRL | Qt::Key_F3));

    QMenu* info = menuBar()->addMenu(QStringLiteral("&info"));
    AddAction(info, "infoAbout", QStringLiteral("&about..."), [this] { About(); });

    // m_fileActions need an open file. m_commandActions are the ones UpdateCommands switches, so
    // exit and about stay enabled even while busy.
    m_fileActions = {append, close, save, saveAs, dump, links, modify, clone, search, next};
    m_commandActions = {newFile, open, append, close, save, saveAs, dump, links, modify, clone, search, next};
}

QAction* VeldtanWindow::Action(const QString& objectName) const
{
    // Searches all child actions by object name; the result is null if none has that name.
    return findChild<QAction*>(objectName);
}

QString VeldtanWindow::StatisticsText() const
{
    return m_statistics->text();
}

QString VeldtanWindow::ActivityText() const
{
    return m_activity->text();
}

// The placeholder is replaced at the same tab index. It is deleted here because removeTab does not
// delete the widget.
void VeldtanWindow::SetGetChannelsPage(QWidget* page)
{
    const int index = m_pages->indexOf(m_getChannels);
    m_pages->removeTab(index);
    delete m_getChannels;
    m_getChannels = page;
    m_pages->insertTab(index, page, QStringLiteral("get channels"));
}

void VeldtanWindow::SetHostLookup(std::unique_ptr<HostLookup> lookup)
{
    m_lookup = std::move(lookup);
}

void VeldtanWindow::DatabaseChangedByTool()
{
    // After a tool changes the database, the file is marked modified and the list is refilled at
    // the shown row's index. This reloads that row's stored values onto the page.
    m_files.SetModified();
    FillList(m_shownRow);
    ShowStatistics();
    ShowFileState();
}

// ---- marks, lists and the status line

void VeldtanWindow::ShowFileState()
{
    const QString path = m_files.CurrentPath();
    setWindowTitle(path.isEmpty() ? kProgramCaption : m_files.Caption());
    QStringList marks;
    if (m_pageModified) marks << QStringLiteral("network edited");
    if (m_files.Modified()) marks << QStringLiteral("file modified");
    m_marks->setText(marks.join(QStringLiteral(", ")));
}

void VeldtanWindow::ShowStatistics()
{
    m_statistics->setText(m_db.Statistics());
}

void VeldtanWindow::UpdateCommands()
{
    // Mode None means no file is open.
    const bool fileOpen = m_files.CurrentMode() != ServerFiles::Mode::None;
    for (QAction* action : m_commandActions)
        action->setEnabled(!m_busy && (fileOpen || !m_fileActions.contains(action)));
    m_serverFile->SetFileOpen(fileOpen);
    m_serverFile->SetBottlerMode(BottlerMode());
    m_serverFile->SetEditingEnabled(!m_busy);
    m_cleaner->SetRunning(m_busy);
    m_cleaner->SetCleanEnabled(fileOpen && !m_busy);
    emit fileStateChanged();
}

void VeldtanWindow::SetBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    m_progress->setValue(0);
    UpdateCommands();
}

void VeldtanWindow::FillList(int select)
{
    QListWidget* list = m_serverFile->NetworkList();
    {
        // Signals are blocked so that clearing and refilling cannot call CurrentRowChanged, which
        // might ask to save edits. ShowItem runs once afterwards instead.
        const QSignalBlocker blocker(list);
        list->clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
        for (int i = 0; i < m_db.Count(); ++i)
            list->addItem(new QListWidgetItem(icon, DecodeCharacterReferences(m_db.ItemAt(i)->Name)));
        // An out-of-range select, such as -1, leaves no current row, so ShowItem gets -1 and
        // clears the page.
        if (select >= 0 && select < m_db.Count()) list->setCurrentRow(select);
    }
    ShowItem(list->currentRow());
}

void VeldtanWindow::ShowItem(int row)
{
    const TDBItem* item = m_db.ItemAt(row);
    // When ItemAt yields no item, the page is cleared and m_shownRow becomes -1.
    m_shownRow = item ? row : -1;
    if (item)
        m_serverFile->ShowNetwork(NetworkFields::FromItem(*item));
    else
        m_serverFile->ClearNetwork();
    // The page content is fully replaced, so its edit mark is dropped.
    m_pageModified = false;
    ShowFileState();
}

void VeldtanWindow::SelectRow(int row)
{
    QListWidget* list = m_serverFile->NetworkList();
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void VeldtanWindow::CurrentRowChanged(int row)
{
    // Returning to the row that is already shown changes nothing; this also covers the row being
    // reset below.
    if (row == m_shownRow) return;
    if (m_pageModified) {
        const auto answer = m_prompt->Ask(kSaveChangesTitle, QStringLiteral("Save changes to server?"), true);
        // The switch is refused on Cancel, or on Yes when SaveNetwork fails, for example because
        // required fields are missing. On No, ShowItem below discards the edits.
        const bool stay = answer == EditorPrompt::Answer::Cancel ||
                          (answer == EditorPrompt::Answer::Yes && !SaveNetwork());
        if (stay) {
            // The edited row stays selected, its edits stay on the page.
            QListWidget* list = m_serverFile->NetworkList();
            // Blocked so that resetting the row does not re-enter this method.
            const QSignalBlocker blocker(list);
            list->setCurrentRow(m_shownRow, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    ShowItem(row);
}

// ---- change prompts

bool VeldtanWindow::ResolvePageEdits()
{
    if (!m_pageModified) return true;
    switch (m_prompt->Ask(kSaveChangesTitle, QStringLiteral("Save changes to server?"), true)) {
    case EditorPrompt::Answer::Yes: return SaveNetwork();
    // No reloads the stored network onto the page, which also clears the mark.
    case EditorPrompt::Answer::No: DropPageEdits(); return true;
    case EditorPrompt::Answer::Cancel: return false;
    }
    // Reached only if Ask returns something other than the three answers.
    return false;
}

bool VeldtanWindow::ResolveFileChanges()
{
    if (!m_files.Modified()) return true;
    switch (m_prompt->Ask(kSaveChangesTitle, QStringLiteral("Save changes to serverlist?"), true)) {
    case EditorPrompt::Answer::Yes: return Save();
    // No leaves the changes unsaved in memory and lets the caller proceed.
    case EditorPrompt::Answer::No: return true;
    case EditorPrompt::Answer::Cancel: return false;
    }
    return false;
}

void VeldtanWindow::DropPageEdits()
{
    ShowItem(m_shownRow);
}

void VeldtanWindow::ShowFailure(const ServerFiles::Outcome& outcome)
{
    if (outcome.Message.isEmpty()) return;
    // Only an outcome titled exactly "Error" gets the error icon; an outcome with an empty message
    // shows nothing.
    const bool error = outcome.Title == QLatin1String("Error");
    m_prompt->Tell(error ? EditorPrompt::Icon::Error : EditorPrompt::Icon::Information, outcome.Title,
                   outcome.Message);
}

// ---- file commands

bool VeldtanWindow::OpenFile(const QString& path, bool append)
{
    const QString name = QFileInfo(path).fileName();
    m_activity->setText(QStringLiteral("parsing file ") + name + QStringLiteral("..."));
    SetBusy(true);
    const auto progress = [this](qint64 done, qint64 total) {
        // The percentage is done*100/total, capped at 100; for example, 250 of 1000 gives 25. A
        // zero total leaves the bar as it is.
        if (total > 0) m_progress->setValue(int(std::min<qint64>(100, done * 100 / total)));
        // Only painting: no command can start while the file is read.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const ServerFiles::Outcome outcome = m_files.Open(path, append, progress);
    SetBusy(false);
    m_activity->clear();
    if (!outcome.Ok) {
        // The database is as it was: a wrong pick loses nothing.
        ShowFailure(outcome);
        return false;
    }
    // On success the first network is shown, or the page is cleared if the file has none.
    FillList(0);
    ShowStatistics();
    UpdateCommands();
    ShowFileState();
    return true;
}

bool VeldtanWindow::NewFile()
{
    // Both the page edits and the file changes must be settled before the database is replaced.
    if (!ResolvePageEdits() || !ResolveFileChanges()) return false;
    NewFileDialog dialog(this);
    // The dialog proposes the kind of the current file.
    dialog.SetMode(BottlerMode() ? ServerFiles::Mode::Bottler : ServerFiles::Mode::Xml);
    if (!m_prompt->Run(dialog)) return false;
    m_files.New(dialog.Mode());
    FillList(-1);
    ShowStatistics();
    UpdateCommands();
    ShowFileState();
    return true;
}

bool VeldtanWindow::Open()
{
    if (!ResolvePageEdits() || !ResolveFileChanges()) return false;
    const QString path = m_prompt->OpenFileName(QStringLiteral("open server file"), kOpenFilters);
    return !path.isEmpty() && OpenFile(path, false);
}

bool VeldtanWindow::Append()
{
    // Append keeps the current file's changes, so only the page edits need settling.
    if (!ResolvePageEdits()) return false;
    const QString path = m_prompt->OpenFileName(QStringLiteral("append server file"), kOpenFilters);
    return !path.isEmpty() && OpenFile(path, true);
}

bool VeldtanWindow::CloseFile()
{
    if (!ResolvePageEdits() || !ResolveFileChanges()) return false;
    m_files.Close();
    FillList(-1);
    m_statistics->setText(QStringLiteral("0 servers total - 0 disabled  #  0 channels total - 0 require a key!"));
    UpdateCommands();
    ShowFileState();
    return true;
}

bool VeldtanWindow::Save()
{
    if (!ResolvePageEdits()) return false;
    // A file with no path yet goes through SaveAs.
    if (m_files.CurrentPath().isEmpty()) return SaveAs();
    const ServerFiles::Outcome outcome = m_files.Save();
    ShowFileState();
    if (!outcome.Ok) {
        ShowFailure(outcome);
        return false;
    }
    return true;
}

bool VeldtanWindow::SaveAs()
{
    if (!ResolvePageEdits()) return false;
    // type is both input and output: it proposes the current kind and returns the kind the user
    // chose.
    int type = BottlerMode() ? BottlerType : CurrentXmlType;
    const QString defaultName = QString::fromLatin1(type == BottlerType ? FileDialogTexts::kBottlerDefaultName
                                                                        : FileDialogTexts::kXmlDefaultName);
    QString path = m_prompt->SaveFileName(QStringLiteral("save server file"),
                                          QString::fromLatin1(FileDialogTexts::kSaveFilters), defaultName, &type);
    if (path.isEmpty()) return false;
    // The chosen type decides the form; the name gets its extension.
    path = WithSuffix(path, type == BottlerType ? QStringLiteral("ini") : QStringLiteral("xml"));
    const ServerFiles::Outcome outcome =
        m_files.SaveAs(path, type == OlderXmlType ? XmlServerFile::Form::Older : XmlServerFile::Form::Current);
    // Commands and marks are refreshed whether or not the save worked.
    UpdateCommands();
    ShowFileState();
    if (!outcome.Ok) {
        ShowFailure(outcome);
        return false;
    }
    return true;
}

void VeldtanWindow::DumpDatabase()
{
    if (m_db.Count() == 0) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation, QStringLiteral("database empty!"));
        return;
    }
    // These dialogs offer a single type, so the returned index is not used.
    int type = 0;
    const QString path =
        m_prompt->SaveFileName(QStringLiteral("dump internal database"), QString::fromLatin1(FileDialogTexts::kDumpFilter),
                               QString::fromLatin1(FileDialogTexts::kDumpDefaultName), &type);
    if (path.isEmpty()) return;
    // ShowFailure stays silent when the outcome has no message.
    ShowFailure(m_files.DumpDatabase(path));
}

void VeldtanWindow::CreateLinkList()
{
    if (m_db.Count() == 0) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation,
                       QStringLiteral("no networks and channels to create irc url list!"));
        return;
    }
    int type = 0;
    const QString path = m_prompt->SaveFileName(QStringLiteral("create irc url list"),
                                                QString::fromLatin1(FileDialogTexts::kLinkListFilter),
                                                QString::fromLatin1(FileDialogTexts::kLinkListDefaultName), &type);
    if (path.isEmpty()) return;
    ShowFailure(m_files.CreateLinkList(path));
}

void VeldtanWindow::About()
{
    m_prompt->Tell(EditorPrompt::Icon::Information, QStringLiteral("About Veldtan"),
                   QStringLiteral("Veldtan2\r\n0.93 beta\r\nbuild 170904"));
}

void VeldtanWindow::closeEvent(QCloseEvent* event)
{
    // A close during a clean run cannot wait here. It requests cancellation, and Clean closes the
    // window once Run returns.
    if (m_busy) {
        // The run ends at its next step; the window closes then.
        m_cancelClean = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    if (!ResolvePageEdits() || !ResolveFileChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- the network page

void VeldtanWindow::AddNetwork()
{
    if (m_busy || m_files.CurrentMode() == ServerFiles::Mode::None) return;
    NetworkDialog dialog(*m_prompt, BottlerMode(), this);
    if (!m_prompt->Run(dialog)) return;
    auto item = TVeldtanDB::NewItem();
    // The dialog's fields are written into a fresh item before it is appended, so the list entry
    // shows its decoded name.
    dialog.Fields().WriteInto(*item, BottlerMode());
    const QString name = DecodeCharacterReferences(item->Name);
    m_db.Append(std::move(item));
    // The list item is added directly instead of refilling the list. SelectRow then makes it
    // current, which goes through CurrentRowChanged and may ask about edits to the previously
    // shown network.
    m_serverFile->NetworkList()->addItem(
        new QListWidgetItem(style()->standardIcon(QStyle::SP_DriveNetIcon), name));
    m_files.SetModified();
    ShowStatistics();
    ShowFileState();
    SelectRow(m_db.Count() - 1);
}

void VeldtanWindow::DeleteNetworks()
{
    if (m_busy) return;
    QListWidget* list = m_serverFile->NetworkList();
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty()) return;
    // Sorting lets binary_search find the shown row and makes rows.front() the lowest deleted
    // index.
    std::sort(rows.begin(), rows.end());
    const bool shownGoes = std::binary_search(rows.begin(), rows.end(), m_shownRow);
    // Edits of a network that stays would be lost when the list is refilled.
    if (!shownGoes && !ResolvePageEdits()) return;
    QStringList names;
    for (int row : rows)
        names.append(DecodeCharacterReferences(m_db.ItemAt(row)->Name));
    if (m_prompt->Ask(QStringLiteral("Delete network?"), DeleteNetworksQuestion(names), false) !=
        EditorPrompt::Answer::Yes)
        return;
    m_db.DeleteAt(rows);
    m_files.SetModified();
    // Selects the row that took the first deleted row's place, or the new last row. With 4 rows,
    // deleting rows 2 and 3 leaves 2, so min(2, 1) selects row 1; if no rows are left, -1 clears
    // the page.
    FillList(std::min(rows.front(), m_db.Count() - 1));
    ShowStatistics();
}

bool VeldtanWindow::SaveNetwork()
{
    TDBItem* item = m_db.ItemAt(m_shownRow);
    // With no shown network there is nothing to save.
    if (!item || m_busy) return false;
    const NetworkFields fields = m_serverFile->PageFields();
    const QString missing = fields.MissingText();
    // Missing required fields are reported and nothing is written; the page keeps its edits.
    if (!missing.isEmpty()) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation, missing);
        return false;
    }
    fields.WriteInto(*item, BottlerMode());
    // Only the list text is updated; the shown row stays current.
    if (QListWidgetItem* row = m_serverFile->NetworkList()->item(m_shownRow))
        row->setText(DecodeCharacterReferences(item->Name));
    m_pageModified = false;
    m_files.SetModified();
    ShowStatistics();
    ShowFileState();
    return true;
}

void VeldtanWindow::AddChannel()
{
    if (m_shownRow < 0 || m_busy) return;
    ChannelDialog dialog(*m_prompt, BottlerMode(), nullptr, this);
    if (!m_prompt->Run(dialog)) return;
    m_serverFile->AddChannelRow(dialog.Row());
    // The new row is last, so its index is the row count minus one.
    m_serverFile->SelectChannelRow(int(m_serverFile->ChannelRows().size()) - 1);
    m_pageModified = true;
    ShowFileState();
}

void VeldtanWindow::EditChannel()
{
    const int index = m_serverFile->CurrentChannelRow();
    if (m_shownRow < 0 || index < 0 || m_busy) return;
    // The row is read from the page, so it may already include unsaved edits.
    const ChannelRow current = m_serverFile->ChannelRows().at(size_t(index));
    ChannelDialog dialog(*m_prompt, BottlerMode(), &current, this);
    if (!m_prompt->Run(dialog)) return;
    const ChannelRow changed = dialog.Row();
    // An unchanged result from the dialog leaves the page unmarked.
    if (changed == current) return;
    m_serverFile->ReplaceChannelRow(index, changed);
    m_pageModified = true;
    ShowFileState();
}

void VeldtanWindow::DeleteChannels()
{
    if (m_shownRow < 0 || m_busy) return;
    if (m_serverFile->RemoveSelectedChannelRows() == 0) return;
    m_pageModified = true;
    ShowFileState();
}

// ---- tools

void VeldtanWindow::ModifyAllNetworks()
{
    if (m_busy) return;
    if (m_db.Count() == 0) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation, QString::fromLatin1(kNoNetworksToModify));
        return;
    }
    // Edits are settled first because the refill after the tool reloads the page from the
    // database.
    if (!ResolvePageEdits()) return;
    ModifyAllDialog dialog(BottlerMode(), this);
    if (!m_prompt->Run(dialog)) return;
    SetBusy(true);
    veldtan::ModifyAllNetworks(m_db, dialog.Options());
    SetBusy(false);
    DatabaseChangedByTool();
}

void VeldtanWindow::CloneNetworks()
{
    if (m_busy) return;
    if (m_db.Count() == 0) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation, QString::fromLatin1(kNoNetworksToClone));
        return;
    }
    if (!ResolvePageEdits()) return;
    CloneDialog dialog(this);
    if (!m_prompt->Run(dialog)) return;
    SetBusy(true);
    const int made = veldtan::CloneNetworks(m_db, dialog.Threshold(), dialog.MaxClones());
    SetBusy(false);
    m_activity->setText(QStringLiteral("%1 clones made").arg(made));
    DatabaseChangedByTool();
}

void VeldtanWindow::Search()
{
    if (m_busy || m_files.CurrentMode() == ServerFiles::Mode::None) return;
    SearchDialog dialog(this);
    if (!m_prompt->Run(dialog)) return;
    // If the expression is empty, nothing is shown; SearchNext likewise does nothing until an
    // expression is set.
    m_search.Set(dialog.Expression(), dialog.MatchCase(), dialog.Partial(), dialog.Key());
    if (!m_search.HasExpression()) return;
    ShowFound(m_search.First(m_db));
}

void VeldtanWindow::SearchNext()
{
    if (m_busy || !m_search.HasExpression()) return;
    // The search continues from the list's current row.
    ShowFound(m_search.Next(m_db, m_serverFile->NetworkList()->currentRow()));
}

void VeldtanWindow::ShowFound(const TVeldtanDB::FindResult& found)
{
    if (!found.Item) {
        m_prompt->Tell(EditorPrompt::Icon::Information, kInformation, m_search.NotFoundText());
        return;
    }
    const int row = m_db.IndexOf(found.Item);
    // CurrentRowChanged may refuse the selection when the user keeps unsaved edits. The channel is
    // therefore selected only if the found row is actually shown.
    SelectRow(row);
    // The user may have kept an edited network on the page.
    if (m_shownRow == row && found.ChannelIndex >= 0) m_serverFile->SelectChannelRow(found.ChannelIndex);
}

void VeldtanWindow::Clean()
{
    if (m_busy || m_files.CurrentMode() == ServerFiles::Mode::None) return;
    if (!ResolvePageEdits()) return;
    // Reset so that a cancel from an earlier run does not stop this one.
    m_cancelClean = false;
    m_cleaner->StartRun();
    SetBusy(true);
    // running is set only around Run and reset to null afterwards, so the progress hook reads
    // counters only while the cleaner exists.
    ListCleaner* running = nullptr;
    CleanerHooks hooks;
    hooks.Status = [this](const QString& text) { m_activity->setText(text); };
    hooks.Log = [this](const QString& text) { m_cleaner->AddLog(text); };
    hooks.Progress = [this, &running](qint64 done, qint64 total) {
        m_cleaner->ShowProgress(done, total);
        if (total > 0) m_progress->setValue(int(std::min<qint64>(100, done * 100 / total)));
        if (running) m_cleaner->ShowCounters(running->Count());
        // The window stays usable for "cancel"; every editing command is off.
        QCoreApplication::processEvents();
    };
    // Cancel and window close set m_cancelClean; this hook reports it to the cleaner.
    hooks.Cancelled = [this] { return m_cancelClean; };
    ListCleaner cleaner(m_db, *m_lookup, hooks);
    running = &cleaner;
    const bool finished = cleaner.Run(m_cleaner->Options());
    running = nullptr;
    m_cleaner->ShowCounters(cleaner.Count());
    m_cleaner->ShowProgress(1, 1);
    if (!finished) m_activity->setText(QStringLiteral("cancelled!"));
    SetBusy(false);
    // The file is marked modified whether the run finished or was cancelled.
    m_files.SetModified();
    // -1 leaves no row selected and clears the page.
    FillList(-1);
    ShowStatistics();
    ShowFileState();
    // A close requested during the run is carried out now that m_busy is false, so closeEvent goes
    // through the normal save prompts.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

void VeldtanWindow::CancelClean()
{
    m_cancelClean = true;
}

} // namespace quillon::veldtan
