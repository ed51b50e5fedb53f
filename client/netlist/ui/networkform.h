#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace quillon {

class UserPrompt;

// "Add new network" / "Edit network <name>": the name (typed in lower case),
// "Autoconnect", "Reconnect on disconnect" and the nick services. In edit
// mode the "Servers" and "Channels" pages list the network's entries; their
// buttons act at once through Pages, whatever the user later answers in this
// dialog.
class NetworkForm : public QDialog
{
    Q_OBJECT

public:
    struct Fields
    {
        QString name;
        bool autoConnect = true;
        bool reconnect = true;
        bool nickServEnabled = false;
        QString nickServName = QStringLiteral("NickServ");
        QString nickServPass;
    };

    // What the page buttons do; each gets the row of the entry (-1 for none).
    struct Pages
    {
        std::function<void()> addServer;
        std::function<void(int)> editServer;
        std::function<void(int)> deleteServer;
        std::function<void()> addChannel;
        std::function<void(int)> editChannel;
        std::function<void(int)> deleteChannel;
        // True when the channel moved one place (up or down).
        std::function<bool(int, bool)> moveChannel;
    };

    NetworkForm(const QString& title, const Fields& fields, UserPrompt& prompt, QWidget* parent = nullptr);

    // Edit mode: shows the two pages with these entries, the first selected.
    void ShowPages(Pages pages, const QStringList& servers, const QStringList& channels);
    // Replaces a page's entries, selecting the row (kept in range).
    void SetServers(const QStringList& servers, int select);
    void SetChannels(const QStringList& channels, int select);
    // While a delete runs: the pages and OK and Cancel are off.
    void SetBusy(bool busy);

    Fields Values() const;
    QLineEdit& NameEdit() { return *m_name; }
    QCheckBox& AutoConnectBox() { return *m_autoConnect; }
    QCheckBox& ReconnectBox() { return *m_reconnect; }
    QCheckBox& PerformBox() { return *m_perform; }
    QLineEdit& NickServNameEdit() { return *m_nickServName; }
    QLineEdit& PassEdit() { return *m_pass; }
    QTabWidget& PageControl() { return *m_pages; }
    QListWidget& ServerList() { return *m_serverList; }
    QListWidget& ChannelList() { return *m_channelList; }
    QPushButton& UpButton() { return *m_up; }
    QPushButton& DownButton() { return *m_down; }
    QPushButton& OkButton() { return *m_ok; }

    void OkCommand();

private:
    QWidget* BuildServerPage();
    QWidget* BuildChannelPage();
    void UpdateOrderButtons();
    void MoveChannel(bool up);

    UserPrompt& m_prompt;
    Pages m_actions;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_autoConnect = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QCheckBox* m_perform = nullptr;
    QLineEdit* m_nickServName = nullptr;
    QLineEdit* m_pass = nullptr;
    QTabWidget* m_pages = nullptr;
    QListWidget* m_serverList = nullptr;
    QListWidget* m_channelList = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace quillon
