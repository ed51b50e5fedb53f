/*
 * Runs the Restore Queue dialog: a list from QueueBackupsModel, a QueuePreviewModel preview of the
 * selected backup, and two switches stored through Actions::storeSwitch. SelectionChanged is the
 * one place that refreshes the preview, the outcome label and the three buttons' enabled states.
 * It runs on selection changes, on a reset or row removal in the backups model, and once at the
 * end of construction. Import, deletion and the switches reach outside only through the Actions
 * callbacks, the backups model and UserPrompt, and an unset callback is skipped.
 */
#include "queue/ui/restoreform.h"

#include "core/userprompt.h"
#include "queue/queuebackupsmodel.h"
#include "queue/queuepreviewmodel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Shared setup for both lists: flat, single-row selection, whole rows selected.
QTreeView* MakeList(QAbstractItemModel* model, const QString& name, QWidget* parent)
{
    auto* list = new QTreeView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

} // namespace

Trestoreform::Trestoreform(const Options& options, Actions actions, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_options(options), m_actions(std::move(actions)), m_prompt(prompt)
{
    setObjectName(QStringLiteral("restoreform"));
    setWindowTitle(QStringLiteral("Restore Queue"));
    resize(640, 480);
    m_backups = new QueueBackupsModel(options.folder, options.currentBackup, this);
    m_preview = new QueuePreviewModel(this);

    auto* selectBox = new QGroupBox(QStringLiteral("Select queue"), this);
    m_list = MakeList(m_backups, QStringLiteral("backupList"), selectBox);
    m_list->header()->setSectionResizeMode(QueueBackupsModel::SavedColumn, QHeaderView::ResizeToContents);
    m_import = new QPushButton(QStringLiteral("Import"), selectBox);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_delete = new QPushButton(QStringLiteral("Delete"), selectBox);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_deleteAll = new QPushButton(QStringLiteral("Delete all"), selectBox);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    auto* close = new QPushButton(QStringLiteral("Close"), selectBox);
    close->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_import, m_delete, m_deleteAll, close})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* selectLayout = new QHBoxLayout(selectBox);
    selectLayout->addWidget(m_list, 1);
    selectLayout->addLayout(buttons);

    auto* previewBox = new QGroupBox(QStringLiteral("Preview"), this);
    m_previewList = MakeList(m_preview, QStringLiteral("previewList"), previewBox);
    // The preview only shows a backup's requests; nothing in it can be selected.
    m_previewList->setSelectionMode(QAbstractItemView::NoSelection);
    m_outcome = new QLabel(previewBox);
    m_outcome->setObjectName(QStringLiteral("previewOutcome"));
    m_outcome->setWordWrap(true);
    // The outcome can include the preview model's message, so it is shown as plain text.
    m_outcome->setTextFormat(Qt::PlainText);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_previewList, 1);
    previewLayout->addWidget(m_outcome);

    auto* displayOnStartup = new QCheckBox(QStringLiteral("Display on startup"), this);
    displayOnStartup->setObjectName(QStringLiteral("displayOnStartup"));
    displayOnStartup->setToolTip(
        QStringLiteral("Opens this window at start when Quillon did not end properly the last time"));
    displayOnStartup->setChecked(options.displayOnStartup);
    auto* disableRecovery = new QCheckBox(QStringLiteral("Disable recovery (no auto backup)"), this);
    disableRecovery->setObjectName(QStringLiteral("disableRecovery"));
    disableRecovery->setChecked(options.disableRecovery);
    auto* options_ = new QHBoxLayout;
    options_->addWidget(displayOnStartup);
    options_->addWidget(disableRecovery);
    options_->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selectBox, 2);
    layout->addWidget(previewBox, 3);
    layout->addLayout(options_);

    connect(m_import, &QPushButton::clicked, this, &Trestoreform::ImportSelected);
    connect(m_delete, &QPushButton::clicked, this, &Trestoreform::DeleteSelected);
    connect(m_deleteAll, &QPushButton::clicked, this, &Trestoreform::DeleteAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(displayOnStartup, &QCheckBox::toggled, this, [this](bool on) {
        // Each switch is stored as soon as it changes, under its own key.
        if (m_actions.storeSwitch) m_actions.storeSwitch(QStringLiteral("displayonstartup"), on);
    });
    connect(disableRecovery, &QCheckBox::toggled, this, [this](bool on) {
        if (m_actions.storeSwitch) m_actions.storeSwitch(QStringLiteral("disablerecovery"), on);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Trestoreform::SelectionChanged);
    // Deleting rows or reloading the model may change the list without a selection signal. These
    // connections keep the buttons and preview in step.
    connect(m_backups, &QAbstractItemModel::modelReset, this, &Trestoreform::SelectionChanged);
    connect(m_backups, &QAbstractItemModel::rowsRemoved, this, &Trestoreform::SelectionChanged);

    // Selecting the first row triggers SelectionChanged through the selection signal. The explicit
    // call after it covers an empty list, where no signal fires.
    if (m_backups->rowCount() > 0) Select(m_backups->PathAt(0));
    SelectionChanged();
}

Trestoreform::~Trestoreform() = default;

int Trestoreform::SelectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // -1 means nothing is selected.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void Trestoreform::Select(const QString& path)
{
    const int row = m_backups->RowOf(path);
    // A path not in the list leaves the selection as it is.
    if (row < 0) return;
    const QModelIndex index = m_backups->index(row, 0);
    m_list->setCurrentIndex(index);
    // ClearAndSelect with Rows keeps exactly one whole row selected.
    m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Trestoreform::SelectionChanged()
{
    const int row = SelectedRow();
    // The preview is shown even when nothing is selected. The count text below is only built for a
    // non-empty path.
    const QString path = m_backups->PathAt(row);
    m_preview->Show(path, m_options.passphrase);
    const int requests = m_preview->rowCount();
    QString outcome;
    if (!path.isEmpty()) {
        // Example: 1 gives "1 request", while 0 or 3 give "0 requests" or "3 requests".
        outcome = requests == 1 ? QStringLiteral("1 request") : QStringLiteral("%1 requests").arg(requests);
        // A back-up that could not be read whole says so.
        if (!m_preview->Outcome().contains(QStringLiteral("successfully")))
            outcome += QStringLiteral("; ") + m_preview->Outcome();
    }
    m_outcome->setText(outcome);
    m_import->setEnabled(row >= 0);
    // This run's backup can never be deleted, so Delete is off while it is selected.
    m_delete->setEnabled(row >= 0 && !m_backups->IsCurrent(row));
    // Delete all needs a row other than this run's backup. Example: three rows including the
    // current one gives 3 > 1, enabled. The current backup alone gives 1 > 1, disabled. A single
    // unrelated row gives 1 > 0, enabled.
    m_deleteAll->setEnabled(m_backups->rowCount() > (m_backups->RowOf(m_options.currentBackup) >= 0 ? 1 : 0));
}

void Trestoreform::ImportSelected()
{
    const QString path = m_backups->PathAt(SelectedRow());
    // Nothing happens without a selection or an import callback.
    if (!path.isEmpty() && m_actions.import) m_actions.import(path);
}

void Trestoreform::DeleteSelected()
{
    const int row = SelectedRow();
    // Repeats the button's rules because this method is also public.
    if (row < 0 || m_backups->IsCurrent(row)) return;
    const QString name = QFileInfo(m_backups->PathAt(row)).fileName();
    if (!m_prompt.askYesNo(UserPrompt::Kind::Confirmation,
                           QStringLiteral("Are you sure you want to delete the backup %1?").arg(name), false))
        return;
    // A failed delete is reported, but the selection is still restored below.
    if (!m_backups->Delete(row))
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("The backup %1 could not be deleted.").arg(name));
    // Selects the row now at the deleted position, or the last row. Example: deleting row 4 of 5
    // leaves rows 0–3 and selects min(4, 3) = 3.
    if (m_backups->rowCount() > 0) Select(m_backups->PathAt(std::min(row, m_backups->rowCount() - 1)));
}

void Trestoreform::DeleteAll()
{
    if (!m_prompt.askYesNo(UserPrompt::Kind::Confirmation,
                           QStringLiteral("Are you sure you want to delete all backups? The backup of this "
                                          "session is kept."),
                           false))
        return;
    m_backups->DeleteAll();
    // After the deletion, the first remaining row, if any, is selected again.
    if (m_backups->rowCount() > 0) Select(m_backups->PathAt(0));
}

} // namespace quillon
