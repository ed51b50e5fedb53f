/*
 * Builds the "get channels" page: three web actions that collect IRC links (keyword search, one
 * page by its address, a service's network directory), the list of found links and the commands on
 * it. The ChannelCollector runs the actions and owns the list; the page starts and cancels actions
 * through it and reacts to its signals for status, progress, finish and list changes. Button
 * states are recomputed by UpdateActionButtons after each start, cancel or finish, so that method
 * is the single place that decides what is enabled. Links are opened through a LinkExecutor whose
 * opener can be replaced.
 */
#include "ui/getchannelspage.h"

#include "core/atomicfile.h"
#include "formats/serverfiles.h"
#include "web/foundlinkmodel.h"
#include "web/webactions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon::veldtan {

namespace {

// Lines are split with CR-LF here; Shown turns them into plain newlines for the label.
const char* const kXmlCaution = "CAUTION:\r\nexecution of links only work when:\r\n1. Quillon is running,\r\n"
                                "2. Quillon is assoziated with irc links!";
const char* const kBottlerCaution = "CAUTION:\r\nexecution of links only work when:\r\n1. Bottler is running,\r\n"
                                    "2. Bottler is assoziated with irc links,\r\n3. Bottler is not in nslookup state!";

// Reads the text as Latin-1 and swaps each CR-LF for a newline, since a label needs only the
// newline.
QString Shown(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

GetChannelsPage::GetChannelsPage(ChannelCollector& collector, QWidget* parent)
    : QWidget(parent), m_collector(collector)
{
    // The default opener hands each link to the desktop's handler for its scheme; SetLinkOpener
    // swaps it.
    m_executor = new LinkExecutor([](const QUrl& url) { return QDesktopServices::openUrl(url); },
                                  LinkExecutor::kDefaultPauseMs, this);

    // Builds one action's start, cancel and progress row and files the widgets in m_actions under
    // the action number, so the progress and finish handlers find them by that number. Only Cancel
    // is connected here; the caller connects each Start. The bar starts at range 0..1 with value
    // 0, so it shows empty rather than busy.
    const auto actionRow = [this](ChannelCollector::Action action, const QString& caption, QGridLayout* grid, int row) {
        ActionWidgets& widgets = m_actions[action];
        widgets.Start = new QPushButton(caption);
        widgets.Cancel = new QPushButton(tr("cancel"));
        widgets.Progress = new QProgressBar;
        widgets.Progress->setTextVisible(false);
        widgets.Progress->setRange(0, 1);
        widgets.Progress->setValue(0);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(widgets.Start);
        buttons->addWidget(widgets.Cancel);
        buttons->addWidget(widgets.Progress, 1);
        grid->addLayout(buttons, row, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        connect(widgets.Cancel, &QPushButton::clicked, this, [this, action] { CancelAction(action); });
    };

    // Keyword search.
    auto* searchBox = new QGroupBox(tr("search channels on pack-search sites"));
    auto* search = new QGridLayout(searchBox);
    m_keywords = new QLineEdit;
    m_keywords->setPlaceholderText(tr("seperate keywords with comma"));
    m_sites = new QComboBox;
    // The site list follows kWebServices' order with "all" as the extra last item; StartSearch and
    // the ServiceSelected handler rely on that.
    for (const WebService service : kWebServices)
        m_sites->addItem(WebServiceName(service));
    m_sites->addItem(QStringLiteral("all"));
    m_offlineBots = new QCheckBox(tr("include offline bots (packetnews only)"));
    search->addWidget(new QLabel(tr("for")), 0, 0);
    search->addWidget(m_keywords, 0, 1);
    search->addWidget(new QLabel(tr("on")), 1, 0);
    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(m_sites);
    siteRow->addWidget(m_offlineBots, 1);
    search->addLayout(siteRow, 1, 1);
    actionRow(ChannelCollector::Search, tr("search"), search, 2);
    connect(m_actions[ChannelCollector::Search].Start, &QPushButton::clicked, this, &GetChannelsPage::StartSearch);
    connect(m_keywords, &QLineEdit::returnPressed, this, &GetChannelsPage::StartSearch);

    // One page by its address.
    auto* pageBox = new QGroupBox(tr("parse single webpage"));
    auto* page = new QGridLayout(pageBox);
    m_address = new QLineEdit;
    m_address->setPlaceholderText(QStringLiteral("http://"));
    page->addWidget(new QLabel(tr("address")), 0, 0);
    page->addWidget(m_address, 0, 1);
    actionRow(ChannelCollector::SinglePage, tr("parse single webpage"), page, 1);
    connect(m_actions[ChannelCollector::SinglePage].Start, &QPushButton::clicked, this,
            &GetChannelsPage::StartSinglePage);

    // A service's network directory.
    auto* directoryBox = new QGroupBox(tr("parse network database"));
    auto* directory = new QGridLayout(directoryBox);
    m_directory = new QComboBox;
    for (const WebService service : kWebServices) {
        // Only services with pages are listed, so the index need not match kWebServices; the
        // service number is kept as item data and StartDirectory reads that.
        if (WebServiceHasPages(service)) m_directory->addItem(WebServiceName(service), int(service));
    }
    directory->addWidget(new QLabel(tr("of")), 0, 0);
    directory->addWidget(m_directory, 0, 1);
    actionRow(ChannelCollector::Directory, tr("parse network database"), directory, 1);
    connect(m_actions[ChannelCollector::Directory].Start, &QPushButton::clicked, this,
            &GetChannelsPage::StartDirectory);

    m_status = new QLabel;
    m_status->setFrameShape(QFrame::StyledPanel);
    // Leaves room for two lines of status text plus a little padding.
    m_status->setMinimumHeight(fontMetrics().lineSpacing() * 2 + 8);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so fetched text is never rendered as rich text.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(searchBox);
    left->addWidget(pageBox);
    left->addWidget(directoryBox);
    left->addWidget(new QLabel(tr("status")));
    left->addWidget(m_status);
    left->addStretch(1);

    // The found-link list and its commands.
    m_model = new FoundLinkModel(m_collector, this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_counter = new QLabel;
    auto* listHeader = new QHBoxLayout;
    listHeader->addWidget(new QLabel(tr("parsed channels")));
    listHeader->addStretch(1);
    listHeader->addWidget(m_counter);
    m_delete = new QPushButton(tr("delete selected"));
    m_execute = new QPushButton(tr("execute all links"));
    m_import = new QPushButton(tr("import irc url list"));
    m_export = new QPushButton(tr("export irc url list"));
    m_addAll = new QPushButton;
    m_caution = new QLabel;
    m_caution->setTextFormat(Qt::PlainText);
    m_caution->setWordWrap(true);
    auto* commands = new QGridLayout;
    commands->addWidget(m_delete, 0, 0);
    commands->addWidget(m_execute, 0, 1);
    commands->addWidget(m_import, 1, 0);
    commands->addWidget(m_export, 1, 1);
    commands->addWidget(m_addAll, 2, 0, 1, 2);
    auto* right = new QVBoxLayout;
    right->addLayout(listHeader);
    right->addWidget(m_list, 1);
    right->addLayout(commands);
    right->addWidget(m_caution);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    connect(m_delete, &QPushButton::clicked, this, &GetChannelsPage::DeleteSelected);
    connect(m_execute, &QPushButton::clicked, this, &GetChannelsPage::ExecuteAll);
    connect(m_import, &QPushButton::clicked, this, &GetChannelsPage::Import);
    connect(m_export, &QPushButton::clicked, this, &GetChannelsPage::Export);
    // The page only emits the list's links; the listener decides whether and how they go into the
    // database.
    connect(m_addAll, &QPushButton::clicked, this, [this] { emit AddLinksToDatabase(m_collector.List().Links()); });

    connect(&m_collector, &ChannelCollector::StatusChanged, this, [this](int, const QString& text) { ShowStatus(text); });
    connect(&m_collector, &ChannelCollector::ProgressChanged, this, [this](int action, qint64 done, qint64 total) {
        QProgressBar* bar = m_actions[action].Progress;
        // Progress bars count in int; scale large totals down.
        const qint64 scale = total > 1000000 ? total / 1000000 + 1 : 1;
        // At least 1 as maximum, because a 0..0 range would turn the bar into a busy indicator.
        bar->setRange(0, int(qMax<qint64>(1, total / scale)));
        bar->setValue(int(qBound<qint64>(0, done / scale, qint64(bar->maximum()))));
    });
    connect(&m_collector, &ChannelCollector::ServiceSelected, this, [this](int service) {
        // Only when the last item, "all", is chosen; a named site keeps its own text.
        if (m_sites->currentIndex() != m_sites->count() - 1) return;
        // With "all", the list follows the service being searched; the choice itself stays "all".
        m_sites->setItemText(m_sites->count() - 1, QStringLiteral("all (") + WebServiceName(WebService(service)) + u')');
    });
    connect(&m_collector, &ChannelCollector::Finished, this, [this](int action, const WebOutcome&) {
        // When a search ends, whether finished or cancelled, the "all" item gets back its plain
        // text.
        if (action == ChannelCollector::Search) m_sites->setItemText(m_sites->count() - 1, QStringLiteral("all"));
        UpdateActionButtons();
    });
    connect(&m_collector, &ChannelCollector::ListChanged, this, &GetChannelsPage::UpdateCounter);
    connect(m_executor, &LinkExecutor::Opened, this, [this](const QUrl& link, bool ok, int done, int total) {
        ShowStatus(QStringLiteral("%1 %2 (%3 of %4)").arg(ok ? tr("opened") : tr("could not open"), link.toString()).arg(done).arg(total));
    });

    // Starts with the XML texts; AttachGetChannelsPage then sets the mode of the open file.
    SetBottlerMode(false);
    UpdateCounter();
    UpdateActionButtons();
}

GetChannelsPage::~GetChannelsPage()
{
    // Stops pending link openings and cancels each running action, so nothing the page started
    // outlives it.
    m_executor->Stop();
    for (int action = 0; action < ChannelCollector::kActionCount; ++action) {
        if (m_collector.IsRunning(ChannelCollector::Action(action))) m_collector.Cancel(ChannelCollector::Action(action));
    }
}

void GetChannelsPage::SetBottlerMode(bool bottler)
{
    m_caution->setText(Shown(bottler ? kBottlerCaution : kXmlCaution));
    // Named after the file the links go into (see the server file page).
    m_addAll->setText(bottler ? tr("add all links to servers.ini (see first tab)")
                              : tr("add all links to tarvik.xml (see first tab)"));
}

void GetChannelsPage::SetAddLinksEnabled(bool enabled)
{
    // Kept in a member because UpdateActionButtons sets every button anew and would otherwise lose
    // this choice.
    m_addAllAllowed = enabled;
    UpdateActionButtons();
}

void GetChannelsPage::SetLinkOpener(LinkExecutor::Opener opener)
{
    m_executor->SetOpener(std::move(opener));
}

QString GetChannelsPage::StatusText() const
{
    return m_status->text();
}

void GetChannelsPage::ShowStatus(const QString& text)
{
    // Status text from the collector may use CR-LF; it is shown with plain newlines.
    m_status->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void GetChannelsPage::UpdateActionButtons()
{
    for (int action = 0; action < ChannelCollector::kActionCount; ++action) {
        const bool running = m_collector.IsRunning(ChannelCollector::Action(action));
        m_actions[action].Start->setEnabled(!running);
        m_actions[action].Cancel->setEnabled(running);
    }
    // While an action runs, its own inputs are locked along with its start button, so the fields
    // show what it is working on.
    m_keywords->setEnabled(!m_collector.IsRunning(ChannelCollector::Search));
    m_sites->setEnabled(!m_collector.IsRunning(ChannelCollector::Search));
    m_offlineBots->setEnabled(!m_collector.IsRunning(ChannelCollector::Search));
    m_address->setEnabled(!m_collector.IsRunning(ChannelCollector::SinglePage));
    m_directory->setEnabled(!m_collector.IsRunning(ChannelCollector::Directory));
    // The list changes under a running action only by appending; deleting and importing wait.
    const bool anyRunning = m_collector.AnyRunning();
    m_delete->setEnabled(!anyRunning);
    m_import->setEnabled(!anyRunning);
    m_addAll->setEnabled(m_addAllAllowed);
}

void GetChannelsPage::UpdateCounter()
{
    m_counter->setText(m_collector.CounterText());
}

void GetChannelsPage::StartSearch()
{
    // Input that yields no keywords stops here with a message and never reaches the collector.
    if (SearchKeywords(m_keywords->text()).isEmpty()) {
        ShowStatus(tr("no keywords to search for!"));
        return;
    }
    const int site = m_sites->currentIndex();
    // "all" has index kWebServices.size(), and no selection is -1; both pass no service to
    // StartSearch.
    const std::optional<WebService> service =
        site >= 0 && site < int(kWebServices.size()) ? std::optional(kWebServices[site]) : std::nullopt;
    // Buttons are refreshed only when the collector took the start; a refused start changes
    // nothing here.
    if (m_collector.StartSearch(m_keywords->text(), service, m_offlineBots->isChecked())) UpdateActionButtons();
}

void GetChannelsPage::StartSinglePage()
{
    const QString address = m_address->text().trimmed();
    // The trimmed text is parsed as a URL and must pass IsWebAddress before the collector is
    // asked.
    if (!WebServiceRoots::IsWebAddress(QUrl(address))) {
        ShowStatus(tr("only http and https addresses can be parsed!"));
        return;
    }
    if (m_collector.StartSinglePage(address)) UpdateActionButtons();
}

void GetChannelsPage::StartDirectory()
{
    // The service comes from the item data stored when the list was filled.
    if (m_collector.StartDirectory(WebService(m_directory->currentData().toInt()))) UpdateActionButtons();
}

void GetChannelsPage::CancelAction(ChannelCollector::Action action)
{
    QString error;
    // A failed cancel is shown with the collector's error text; the buttons are refreshed either
    // way.
    if (!m_collector.Cancel(action, &error)) QMessageBox::critical(this, tr("Error"), error);
    UpdateActionButtons();
}

void GetChannelsPage::DeleteSelected()
{
    QList<int> rows;
    // A list view has one column, so each selected row appears once in the selected indexes.
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    if (rows.isEmpty()) return;
    // Deleting is off while any action runs, so these rows refer to a list that is not growing
    // underneath.
    m_collector.RemoveRows(rows);
}

void GetChannelsPage::ExecuteAll()
{
    const QStringList rows = m_collector.List().Links();
    const int count = int(LinkExecutor::ExecutableLinks(rows).size());
    // Nothing is asked or opened when no row is an executable link.
    if (count == 0) return;
    // The question is asked only when the executor calls for confirmation; any answer but Yes
    // stops here.
    if (LinkExecutor::NeedsConfirmation(rows) &&
        QMessageBox::question(this, tr("execute all links"),
                              tr("Open %1 irc links, one after another? Each makes the program that handles irc "
                                 "links join a channel.")
                                  .arg(count)) != QMessageBox::Yes)
        return;
    // The executor gets every row, not only the counted ones, and its Opened signal reports each
    // link on the status line.
    m_executor->Start(rows);
}

bool GetChannelsPage::ImportFrom(const QString& path)
{
    QByteArray bytes;
    QString error;
    // A failed read shows an error box with the path and leaves the list unchanged; the result is
    // returned for callers.
    if (!ServerFiles::ReadLimited(path, &bytes, &error)) {
        QMessageBox::critical(this, tr("Error"), tr("error reading %1! %2").arg(path, error));
        return false;
    }
    m_collector.List().Import(bytes);
    // Import changes the list directly, so listeners such as the counter are told by this call.
    m_collector.NotifyListChanged();
    return true;
}

bool GetChannelsPage::ExportTo(const QString& path)
{
    QString error;
    // A write error is shown with the path and false is returned; the list itself is untouched.
    if (!WriteFileAtomically(path, m_collector.List().Export(), &error)) {
        QMessageBox::critical(this, tr("Error"), tr("error writing %1! %2").arg(path, error));
        return false;
    }
    return true;
}

void GetChannelsPage::Import()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("import irc url list"), {},
                                                      tr("irc url list (*.txt);;all files (*)"));
    // An empty path means the dialog was cancelled, so nothing is read.
    if (!path.isEmpty()) ImportFrom(path);
}

void GetChannelsPage::Export()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("export irc url list"),
                                                      QString::fromLatin1(FileDialogTexts::kLinkListDefaultName),
                                                      tr("irc url list (*.txt);;all files (*)"));
    // As with import, an empty path means cancelled and nothing is written.
    if (!path.isEmpty()) ExportTo(path);
}

} // namespace quillon::veldtan
