#pragma once

#include "tools/listcleaner.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quillon::veldtan {

// The "list cleaner" page: the clean options, the counters of the last run,
// its log, its progress and the buttons that start and cancel it.
class ListCleanerPage : public QWidget
{
    Q_OBJECT

public:
    enum class LogIcon { Info, Found, Deleted, Done };

    explicit ListCleanerPage(QWidget* parent = nullptr);

    CleanOptions Options() const;
    // Counters back to "0", log and progress cleared.
    void StartRun();
    void ShowCounters(const ListCleaner::Counters& counters);
    void AddLog(const QString& text);
    void ShowProgress(qint64 done, qint64 total);
    // While a run is out: the options and "clean" are off, "cancel" is on.
    void SetRunning(bool running);
    void SetCleanEnabled(bool enabled);

    QListWidget* Log() const { return m_log; }

signals:
    void cleanClicked();
    void cancelClicked();

private:
    QCheckBox* m_duplicates;
    QCheckBox* m_noIps;
    QCheckBox* m_disabled;
    QCheckBox* m_sort;
    QComboBox* m_sortKey;
    QCheckBox* m_upper;
    QCheckBox* m_lower;
    QLabel* m_resolved;
    QLabel* m_duplicateChannels;
    QLabel* m_duplicateServers;
    QListWidget* m_log;
    QProgressBar* m_progress;
    QPushButton* m_clean;
    QPushButton* m_cancel;
    QWidget* m_options;
};

} // namespace quillon::veldtan
