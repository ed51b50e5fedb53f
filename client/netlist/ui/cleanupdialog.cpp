/*
 * Runs one clean-up on demand. CleanCommand takes the settings page's options and sets simulate
 * from the box. It fills in progress and log callbacks that write into this dialog, then calls the
 * runner. Both buttons stay off until the runner returns, so the dialog can't be closed or started
 * again mid-run.
 */
#include "netlist/ui/cleanupdialog.h"

#include "common/irctext.h"
#include "netlist/networkcleanup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace quillon {

CleanupDialog::CleanupDialog(Settings settings, Runner run, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings)), m_run(std::move(run))
{
    setWindowTitle(QStringLiteral("Channel/network cleanup"));
    setObjectName(QStringLiteral("cleanupDialog"));
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    m_simulate = new QCheckBox(QStringLiteral("Simulate (show what would be cleaned up, change nothing)"), this);
    m_simulate->setObjectName(QStringLiteral("simulate"));
    layout->addWidget(m_simulate);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_messages = new QListWidget(this);
    m_messages->setObjectName(QStringLiteral("messages"));
    m_messages->setAccessibleName(QStringLiteral("Clean-up messages"));
    layout->addWidget(m_messages, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_clean = buttons->addButton(QStringLiteral("Clean"), QDialogButtonBox::ActionRole);
    m_clean->setObjectName(QStringLiteral("clean"));
    m_close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(m_clean, &QPushButton::clicked, this, &CleanupDialog::CleanCommand);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CleanupDialog::CleanCommand()
{
    // m_settings is called on every click, so each run gets the page's options as they are at that
    // moment.
    CleanUpOptions options = m_settings();
    options.simulate = m_simulate->isChecked();
    options.progress = [this](int percent) {
        m_progress->setValue(percent);
        // repaint draws the bar now instead of queuing the paint until control gets back to the
        // event loop.
        m_progress->repaint();
    };
    // A line logged at 14:05 appears as "[14:05] " followed by its text.
    options.log = [this](const QString& line) {
        // The lines carry IRC bold marks for the message log; here they are plain text.
        m_messages->addItem(QStringLiteral("[") + QTime::currentTime().toString(QStringLiteral("hh:mm")) +
                            QStringLiteral("] ") + StripIrcCodes(line));
        m_messages->scrollToBottom();
    };
    m_clean->setEnabled(false);
    m_close->setEnabled(false);
    // Reset so a second run starts its bar from zero.
    m_progress->setValue(0);
    m_run(options);
    m_clean->setEnabled(true);
    m_close->setEnabled(true);
}

} // namespace quillon
