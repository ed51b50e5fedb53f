#pragma once

#include "core/settings.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QWidget;

namespace quillon {

class Engine;
class NetworkListEditor;
class UserPrompt;

// The settings dialog: a list of pages on the left, one page at a time on
// the right, OK / Cancel / Reload at the foot. Every control carries the key
// of the settings file it stands for as its object name. The page controls
// are filled from the file when the dialog opens (and on Reload) and written
// together on OK, after every field has passed its checks; the nick list,
// the DNS server list, the ignore list and the networks change at once, by
// their own buttons, through the engine. The engine takes the new values
// into use afterwards (Engine::ApplySettings, called by whoever opened it).
class Tsettingsform : public QDialog
{
    Q_OBJECT

public:
    // The page names, in their order.
    static QStringList PageNames();
    // What OK stores for an empty "Version reply".
    static QString DefaultVersionReply();
    // Why a text that goes into an IRC line is refused, or "": CR, LF and
    // NUL would end or cut the line, byte 1 would open a CTCP.
    static QString IrcTextRefusal(const QString& caption, const QString& text);

    // `networks` edits the networks of the Networks page; without it (or
    // without a network list file) that page only shows them.
    Tsettingsform(Engine& engine, UserPrompt& prompt, NetworkListEditor* networks, QWidget* parent = nullptr);
    ~Tsettingsform() override;

    // Fills every page control from the settings file.
    void ReadIni();
    // Checks the fields and writes every page key; false, with the reason
    // told and the field focused on its page, when a field is refused.
    bool SaveIni();
    // Reads the networks and every key again into the controls.
    void Reload();

    void SelectPage(const QString& name);
    QString CurrentPage() const;

    // The small dialogs the list buttons open, replaceable for tests: an
    // IPv4 address for the DNS list, and the nick, user and host of an
    // ignore mask (nullopt: cancelled).
    void SetAskDnsServer(std::function<std::optional<QString>()> ask) { m_askDnsServer = std::move(ask); }
    struct MaskParts
    {
        QString nick;
        QString user;
        QString host;
    };
    void SetAskIgnoreMask(std::function<std::optional<MaskParts>()> ask) { m_askIgnoreMask = std::move(ask); }

    void accept() override;

private:
    // One control bound to its key: how the file's value fills it and what
    // OK writes for it.
    struct Binding
    {
        QString key;
        std::function<void(const Settings&)> fill;
        std::function<QString()> value;
    };

    QWidget* BuildGeneralPage();
    QWidget* BuildNetworksPage();
    QWidget* BuildTimeoutsPage();
    QWidget* BuildTransfersPage();
    QWidget* BuildSocksPage();
    QWidget* BuildDisplayPage();
    QWidget* BuildIdentPage();
    QWidget* BuildAssociationPage();
    QWidget* BuildMessagesPage();
    QWidget* BuildDnsPage();
    QWidget* BuildCleanUpPage();
    QWidget* BuildMiscPage();

    QCheckBox* Check(const QString& key, const QString& caption, bool Settings::*field);
    QSpinBox* Spin(const QString& key, int minimum, int maximum, std::function<int(const Settings&)> get);
    QLineEdit* Edit(const QString& key, std::function<QString(const Settings&)> get);
    QButtonGroup* Choice(const QString& key, const QStringList& captions, int firstValue,
                         std::function<int(const Settings&)> get, QWidget* parent);
    QWidget* FolderField(QLineEdit* edit, bool clearButton, bool file);
    QPushButton* ColourButton(int index);

    void UpdateEnabled();
    // The nick list.
    void ShowNicks(const QStringList& nicks, int select);
    void NickSelected();
    void NickApply();
    void NickDelete();
    void NickMove(int by);
    // The DNS server list.
    void ShowDnsServers(const QStringList& servers, int select);
    void DnsNew();
    void DnsDelete();
    void DnsMove(int by);
    void DnsRedetect();
    // The ignore list.
    void IgnoreAdd();
    void IgnoreDelete();
    // The networks.
    void ShowNetworks(const QString& select);
    QString SelectedNetwork() const;
    void NetworkAdd();
    void NetworkEdit();
    void NetworkDelete();
    void ShowIdentState();

    // The first refused field: its page, the field and the reason.
    struct Refusal
    {
        QString page;
        QWidget* field = nullptr;
        QString text;
    };
    std::optional<Refusal> CheckFields() const;
    void Refuse(const Refusal& refusal);

    Engine& m_engine;
    UserPrompt& m_prompt;
    NetworkListEditor* m_networkEditor;
    QList<Binding> m_bindings;
    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_pages = nullptr;

    QListWidget* m_nicks = nullptr;
    QLineEdit* m_nick = nullptr;
    QPushButton* m_nickUp = nullptr;
    QPushButton* m_nickDown = nullptr;
    QPushButton* m_nickDelete = nullptr;
    QPushButton* m_nickApply = nullptr;
    bool m_nickAdding = false;

    QListWidget* m_networks = nullptr;
    QPushButton* m_networkAdd = nullptr;
    QPushButton* m_networkEdit = nullptr;
    QPushButton* m_networkDelete = nullptr;

    QListWidget* m_dnsServers = nullptr;
    QListWidget* m_ignoreList = nullptr;

    QCheckBox* m_bandwidthEnabled = nullptr;
    QSlider* m_bandwidth = nullptr;
    QLabel* m_bandwidthText = nullptr;
    QCheckBox* m_rollbackEnabled = nullptr;
    QSpinBox* m_rollbackBytes = nullptr;
    QCheckBox* m_bindEnabled = nullptr;
    QSpinBox* m_bindPort = nullptr;
    QLineEdit* m_downloadDir = nullptr;
    QLineEdit* m_dccPortRange = nullptr;
    QLineEdit* m_dccAddress = nullptr;

    QButtonGroup* m_firewallWhat = nullptr;
    QButtonGroup* m_firewallType = nullptr;
    QLineEdit* m_firewallHost = nullptr;
    QLineEdit* m_firewallUser = nullptr;
    QLineEdit* m_firewallPass = nullptr;
    QSpinBox* m_firewallPort = nullptr;
    QList<QWidget*> m_protocolButtons;

    QCheckBox* m_identEnabled = nullptr;
    QLineEdit* m_identSystem = nullptr;
    QLineEdit* m_identName = nullptr;
    QSpinBox* m_identPort = nullptr;
    QLabel* m_identState = nullptr;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_versionReply = nullptr;
    QLineEdit* m_quitMessage = nullptr;

    std::array<QCheckBox*, 3> m_channelAction{};
    std::array<QCheckBox*, 3> m_networkAction{};
    QCheckBox* m_leaveEnabled = nullptr;
    QSpinBox* m_leaveAfter = nullptr;
    QSpinBox* m_leaveEvery = nullptr;

    std::function<std::optional<QString>()> m_askDnsServer;
    std::function<std::optional<MaskParts>()> m_askIgnoreMask;
};

} // namespace quillon
