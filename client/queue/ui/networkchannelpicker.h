#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;

namespace quillon {

class NetworkRegistry;
class UserPrompt;

// The network and channel drop-downs the queueing dialogs share: networks
// sorted by name (only the connected ones while "Only show connected
// networks" is checked), an "Add" button for a network not listed yet, and
// the chosen network's channels, the first one selected. The channel list is
// editable, so a channel the network does not have yet can be typed.
class NetworkChannelPicker : public QWidget
{
    Q_OBJECT

public:
    NetworkChannelPicker(NetworkRegistry& networks, UserPrompt& prompt, bool onlyConnected,
                         QWidget* parent = nullptr);

    QString Network() const;
    QString Channel() const;
    void SelectNetwork(const QString& name);
    // Networks named through "Add" that the registry does not have yet.
    void SetAskNetworkName(std::function<QString()> ask) { m_askName = std::move(ask); }

    QComboBox* NetworkBox() const { return m_network; }
    QComboBox* ChannelBox() const { return m_channel; }
    QCheckBox* OnlyConnectedBox() const { return m_onlyConnected; }
    QPushButton* AddNetworkButton() const { return m_add; }

    // For a dialog that only picks a network (all of them).
    void NetworkOnly();
    // For a dialog that needs a listed network and channel: no new network
    // names, no typed channels.
    void ListedOnly();

    // The grid rows, so a dialog can add its own fields below in line.
    QGridLayout* Grid() const { return m_grid; }

private:
    void FillNetworks();
    void FillChannels();
    void AddNetwork();

    NetworkRegistry& m_networks;
    UserPrompt& m_prompt;
    QGridLayout* m_grid = nullptr;
    QComboBox* m_network = nullptr;
    QComboBox* m_channel = nullptr;
    QCheckBox* m_onlyConnected = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QWidget* m_channelLabel = nullptr;
    QStringList m_added;
    std::function<QString()> m_askName;
};

} // namespace quillon
