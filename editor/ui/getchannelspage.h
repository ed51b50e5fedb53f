#pragma once

#include "web/channelcollector.h"
#include "web/linkexecutor.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;

namespace quillon::veldtan {

class FoundLinkModel;

// The editor's "get channels" page: the keyword search, the single page and
// the network directory with their buttons, cancel buttons, progress bars
// and status line, and the found-link list with its counter and commands.
// It presents the collector and calls its operations; the destructor stops
// whatever the page started.
class GetChannelsPage : public QWidget
{
    Q_OBJECT
public:
    explicit GetChannelsPage(ChannelCollector& collector, QWidget* parent = nullptr);
    ~GetChannelsPage() override;

    // The caution note under the list follows the editor's mode.
    void SetBottlerMode(bool bottler);
    // "add all links" needs an open file and no tool running on the list.
    void SetAddLinksEnabled(bool enabled);
    // What "execute all links" opens links with (the desktop's handler by default).
    void SetLinkOpener(LinkExecutor::Opener opener);

    // The list commands with their file already chosen; false with a message box on failure.
    bool ImportFrom(const QString& path);
    bool ExportTo(const QString& path);

    QString StatusText() const;

signals:
    // "add all links to database": the window adds them and marks the file modified.
    void AddLinksToDatabase(const QStringList& links);

private:
    struct ActionWidgets
    {
        QPushButton* Start = nullptr;
        QPushButton* Cancel = nullptr;
        QProgressBar* Progress = nullptr;
    };

    void StartSearch();
    void StartSinglePage();
    void StartDirectory();
    void CancelAction(ChannelCollector::Action action);
    void DeleteSelected();
    void ExecuteAll();
    void Import();
    void Export();
    void UpdateActionButtons();
    void UpdateCounter();
    void ShowStatus(const QString& text);

    ChannelCollector& m_collector;
    FoundLinkModel* m_model = nullptr;
    LinkExecutor* m_executor = nullptr;
    ActionWidgets m_actions[ChannelCollector::kActionCount];

    QLineEdit* m_keywords = nullptr;
    QComboBox* m_sites = nullptr;
    QCheckBox* m_offlineBots = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_directory = nullptr;
    QLabel* m_status = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_addAll = nullptr;
    bool m_addAllAllowed = true;
    QLabel* m_caution = nullptr;
};

} // namespace quillon::veldtan
