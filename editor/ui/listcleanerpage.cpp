/*
 * Builds the list cleaner page and converts between its widgets and the cleaner's data. Options
 * reads the check boxes into a CleanOptions. StartRun, ShowCounters, AddLog and ShowProgress
 * display a run as it goes. The page does not run anything itself: its buttons only emit
 * cleanClicked and cancelClicked, and SetRunning and SetCleanEnabled are left to whoever handles
 * those signals. Calling StartRun before a run's first log row keeps rows and counters from the
 * previous run out of view.
 */
#include "ui/listcleanerpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quillon::veldtan {

namespace {

// The object name lets the box be found by name, for example through QObject::findChild.
QCheckBox* Option(const char* name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Starts at "0", the same text ShowCounters writes for a counter of zero.
QLabel* Counter(const char* name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The log's icon: what kind of row it is, read from its words.
QStyle::StandardPixmap IconOf(const QString& text)
{
    // The first matching prefix wins, and startsWith is case-sensitive here. So "found 3
    // duplicates" gets the warning icon, "Done" with a capital falls through to information, and
    // any unmatched text gets information too.
    if (text.startsWith(QLatin1String("deleting"))) return QStyle::SP_TrashIcon;
    if (text.startsWith(QLatin1String("found")) || text.startsWith(QLatin1String("moved")))
        return QStyle::SP_MessageBoxWarning;
    if (text.startsWith(QLatin1String("done"))) return QStyle::SP_DialogApplyButton;
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

ListCleanerPage::ListCleanerPage(QWidget* parent)
    : QWidget(parent)
    , m_log(new QListWidget(this))
    , m_progress(new QProgressBar(this))
    , m_clean(new QPushButton(QStringLiteral("clean"), this))
    , m_cancel(new QPushButton(QStringLiteral("cancel"), this))
    , m_options(new QGroupBox(QStringLiteral("clean options"), this))
{
    // The options are children of the m_options group box, so disabling that one widget in
    // SetRunning disables every option at once.
    auto* optionsLayout = new QVBoxLayout(m_options);
    m_duplicates = Option("cleanDuplicates", QStringLiteral("remove duplicate servers and channels"), m_options);
    m_noIps = Option("cleanNoIps", QStringLiteral("delete networks with no resolved ips"), m_options);
    m_disabled = Option("cleanDisabled", QStringLiteral("delete disabled networks"), m_options);
    m_sort = Option("cleanSort", QStringLiteral("sort serverlist            criterium:"), m_options);
    m_sortKey = new QComboBox(m_options);
    m_sortKey->setObjectName(QStringLiteral("cleanSortKey"));
    // The item order is part of Options' encoding: SortKey is the index plus one, so networkname
    // gives 1, address 2 and channelcount 3. Reordering these items changes the key that is sent.
    m_sortKey->addItems({QStringLiteral("networkname"), QStringLiteral("address"), QStringLiteral("channelcount")});
    m_upper = Option("cleanUpper", QStringLiteral("uppercase all network names"), m_options);
    m_lower = Option("cleanLower", QStringLiteral("lowercase all network names"), m_options);
    optionsLayout->addWidget(m_duplicates);
    auto* noIpsRow = new QHBoxLayout;
    // The 20-pixel indent shows "no ips" as a sub-option of the duplicates option, which is what
    // enables it.
    noIpsRow->addSpacing(20);
    noIpsRow->addWidget(m_noIps);
    optionsLayout->addLayout(noIpsRow);
    optionsLayout->addWidget(m_disabled);
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(m_sort);
    sortRow->addWidget(m_sortKey);
    sortRow->addStretch(1);
    optionsLayout->addLayout(sortRow);
    optionsLayout->addWidget(m_upper);
    optionsLayout->addWidget(m_lower);
    // Networks without addresses are known only after resolving.
    m_noIps->setEnabled(false);
    // Unchecking duplicates only greys the box out and leaves it checked; Options masks it so that
    // a stale check is not reported.
    connect(m_duplicates, &QCheckBox::toggled, m_noIps, &QCheckBox::setEnabled);

    auto* counters = new QGroupBox(QStringLiteral("results"), this);
    auto* countersLayout = new QFormLayout(counters);
    m_resolved = Counter("resolvedIps", counters);
    m_duplicateChannels = Counter("duplicateChannels", counters);
    m_duplicateServers = Counter("duplicateServers", counters);
    countersLayout->addRow(QStringLiteral("resolved ips:"), m_resolved);
    countersLayout->addRow(QStringLiteral("duplicate channels:"), m_duplicateChannels);
    countersLayout->addRow(QStringLiteral("duplicate servers:"), m_duplicateServers);

    m_clean->setObjectName(QStringLiteral("cleanButton"));
    m_cancel->setObjectName(QStringLiteral("cancelCleanButton"));
    m_log->setObjectName(QStringLiteral("cleanLog"));
    m_log->setIconSize(QSize(16, 16));
    m_progress->setObjectName(QStringLiteral("cleanProgress"));
    // The bar counts percent, which ShowProgress computes from its done and total values.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* top = new QHBoxLayout;
    top->addWidget(m_options, 2);
    auto* side = new QVBoxLayout;
    side->addWidget(counters);
    side->addStretch(1);
    side->addWidget(m_clean);
    side->addWidget(m_cancel);
    top->addLayout(side, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("log:"), this));
    layout->addWidget(m_log, 1);
    layout->addWidget(m_progress);

    // The buttons are forwarded as signals, so the page's owner decides what starting and
    // cancelling a run mean.
    connect(m_clean, &QPushButton::clicked, this, &ListCleanerPage::cleanClicked);
    connect(m_cancel, &QPushButton::clicked, this, &ListCleanerPage::cancelClicked);
    // The starting state is idle: options and "clean" are enabled, "cancel" is disabled.
    SetRunning(false);
}

CleanOptions ListCleanerPage::Options() const
{
    CleanOptions options;
    options.RemoveDuplicates = m_duplicates->isChecked();
    // This requires both boxes because m_noIps can stay checked while it is disabled.
    options.DeleteNoIps = m_duplicates->isChecked() && m_noIps->isChecked();
    options.DeleteDisabled = m_disabled->isChecked();
    // 0 means "do not sort". For example, sort checked with "address" (index 1) gives SortKey 2.
    options.SortKey = m_sort->isChecked() ? m_sortKey->currentIndex() + 1 : 0;
    options.UpperCase = m_upper->isChecked();
    options.LowerCase = m_lower->isChecked();
    return options;
}

void ListCleanerPage::StartRun()
{
    // An empty brace list passes a value-initialized Counters, whose values become the label
    // texts.
    ShowCounters({});
    m_log->clear();
    m_progress->setValue(0);
}

void ListCleanerPage::ShowCounters(const ListCleaner::Counters& counters)
{
    m_resolved->setText(QString::number(counters.ResolvedIps));
    m_duplicateChannels->setText(QString::number(counters.DuplicateChannels));
    m_duplicateServers->setText(QString::number(counters.DuplicateServers));
}

void ListCleanerPage::AddLog(const QString& text)
{
    // Passing m_log as the parent appends the row to the list. Scrolling to it keeps the newest
    // row visible while a run fills the log.
    auto* row = new QListWidgetItem(style()->standardIcon(IconOf(text)), text, m_log);
    m_log->scrollToItem(row);
}

void ListCleanerPage::ShowProgress(qint64 done, qint64 total)
{
    // A zero or negative total would divide by zero, so the bar simply keeps its last value.
    if (total <= 0) return;
    // Integer percent, clamped at 100. For example, done 3 of total 8 gives 300 / 8 = 37, and done
    // 9 of total 8 would give 112, which is shown as 100.
    m_progress->setValue(int(std::min<qint64>(100, done * 100 / total)));
}

void ListCleanerPage::SetRunning(bool running)
{
    m_options->setEnabled(!running);
    m_clean->setEnabled(!running);
    m_cancel->setEnabled(running);
}

// Only the button is touched. A later SetRunning(false) enables "clean" again, so a caller that
// wants it off has to apply this again afterwards.
void ListCleanerPage::SetCleanEnabled(bool enabled)
{
    m_clean->setEnabled(enabled);
}

} // namespace quillon::veldtan
