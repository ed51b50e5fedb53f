#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quillon {

struct CleanUpOptions;

// "Channel/network cleanup" (File > Network list > "Clean up"): runs the
// clean-up of empty channels and networks now, with the actions of the
// "Clean up" settings page, or only shows what it would do ("Simulate").
// A progress bar and a list of the clean-up's lines, each stamped "[hh:nn]".
class CleanupDialog : public QDialog
{
    Q_OBJECT

public:
    // Runs one clean-up with the options given (progress and log filled in
    // by the dialog).
    using Runner = std::function<void(CleanUpOptions&)>;
    // The options of the settings page, without progress and log.
    using Settings = std::function<CleanUpOptions()>;

    CleanupDialog(Settings settings, Runner run, QWidget* parent = nullptr);

    QPushButton& CleanButton() { return *m_clean; }
    QCheckBox& SimulateBox() { return *m_simulate; }
    QListWidget& Messages() { return *m_messages; }
    QProgressBar& Progress() { return *m_progress; }

    // "Clean", as the button does it.
    void CleanCommand();

private:
    Settings m_settings;
    Runner m_run;
    QCheckBox* m_simulate = nullptr;
    QProgressBar* m_progress = nullptr;
    QListWidget* m_messages = nullptr;
    QPushButton* m_clean = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace quillon
