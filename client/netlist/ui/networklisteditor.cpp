/*
 * Carries out a window's network list commands. Each opens the fitting form, checks the answer
 * against the list for duplicates and then changes the list through the program's NetworkList or
 * NetworkRemoval. Every command runs inside a Bracket, which holds the timed actions off until the
 * outermost command ends. Edit network wires its form's page buttons to the same add, edit and
 * delete helpers the single commands use, and refills the pages after each. Removals show an
 * InformationWindow that receives each step's label while the main window or the form is switched
 * off.
 */
#include "netlist/ui/networklisteditor.h"

#include "core/userprompt.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "netlist/networklist.h"
#include "netlist/networkremoval.h"
#include "netlist/ui/channelform.h"
#include "netlist/ui/informationwindow.h"
#include "netlist/ui/networkform.h"
#include "netlist/ui/serverform.h"

#include <QApplication>
#include <QListWidget>

namespace quillon {

namespace {

// "host:port" in the Servers page, "host:+port" for TLS; the host is what
// follows the look-up.
QString ServerEntry(const TxIrcServer& server)
{
    return server.Host + QLatin1Char(':') + (server.Tls.Enabled ? QStringLiteral("+") : QString()) +
           QString::number(server.Port);
}

// Everything before the last colon, so "host1:+6697" gives "host1" and an IPv6 host keeps its own
// colons.
QString HostOfEntry(const QString& entry)
{
    return entry.left(entry.lastIndexOf(QLatin1Char(':')));
}

QString RowText(const QListWidget& list, int row)
{
    // A row past the list's end gives an empty text.
    const QListWidgetItem* item = list.item(row);
    return item ? item->text() : QString();
}

} // namespace

// Holds timed actions off for as long as it lives; nests.
class NetworkListEditor::Bracket
{
public:
    explicit Bracket(NetworkListEditor& editor) : m_editor(editor)
    {
        // Only the outermost bracket calls holdActions. When EditNetworkCommand runs inside
        // AddNetworkCommand, the depth goes 0 to 1 to 2 and the hold is asked for once.
        if (m_editor.m_bracketDepth++ == 0 && m_editor.m_program.holdActions) m_editor.m_program.holdActions();
    }
    ~Bracket()
    {
        // The matching release comes only when the depth falls back to 0, after the outer command
        // has ended.
        if (--m_editor.m_bracketDepth == 0 && m_editor.m_program.releaseActions) m_editor.m_program.releaseActions();
    }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

private:
    NetworkListEditor& m_editor;
};

// The window is the QObject parent, so the editor is destroyed with it.
NetworkListEditor::NetworkListEditor(Program program, QWidget* window)
    : QObject(window), m_program(std::move(program)), m_window(window)
{
}

NetworkListEditor::~NetworkListEditor() = default;

void NetworkListEditor::Tell(const QString& text)
{
    // Without a prompt the message is dropped.
    if (m_program.prompt) m_program.prompt->tell(UserPrompt::Kind::Error, text);
}

void NetworkListEditor::AddNetworkCommand()
{
    Bracket bracket(*this);
    NetworkForm::Fields fields;
    // A duplicate name reopens the form; Cancel leaves without adding.
    for (;;) {
        NetworkForm form(QStringLiteral("Add new network"), fields, *m_program.prompt, m_window);
        if (form.exec() != QDialog::Accepted) return;
        const NetworkForm::Fields values = form.Values();
        if (m_program.list->FindNetwork(values.name)) {
            Tell(QStringLiteral("Network already exists."));
            continue;
        }
        const auto network = m_program.list->AddNetwork(values.name, values.autoConnect, false, values.nickServPass,
                                                        values.nickServName, values.reconnect, values.nickServEnabled);
        if (!network) {
            Tell(QStringLiteral("The network could not be added to the network list."));
            return;
        }
        // Announced right after the add, before the question, so listeners see the new network
        // while the user answers.
        emit networkAdded(network->Name);
        // The connect pump would ask about the missing servers meanwhile.
        network->WarnNoServers = false;
        const bool edit = m_program.prompt->askYesNo(
            UserPrompt::Kind::Information,
            QStringLiteral("Networks consist of one or more servers and channels. Would you like to open the Edit "
                           "network dialog, so you can add servers and channels to network ") +
                network->Name + QStringLiteral("?"),
            true);
        // Set back whether or not the user chose to edit.
        network->WarnNoServers = true;
        // Looked up again by name instead of reusing the pointer; EditNetworkCommand returns at
        // once when the lookup gives null.
        if (edit) EditNetworkCommand(m_program.list->FindNetwork(network->Name));
        return;
    }
}

void NetworkListEditor::AddServerCommand(const std::shared_ptr<TxIrcNetwork>& network)
{
    if (!network) return;
    Bracket bracket(*this);
    AddServer(*network);
}

void NetworkListEditor::AddChannelCommand(const std::shared_ptr<TxIrcNetwork>& network)
{
    if (!network) return;
    Bracket bracket(*this);
    AddChannel(*network);
}

void NetworkListEditor::AddServer(TxIrcNetwork& network)
{
    // A new server starts with an empty host and port 6667 offered.
    ServerForm form(QStringLiteral("Add server to ") + network.Name, {}, QStringLiteral("6667"), *m_program.prompt,
                    m_window);
    if (form.exec() != QDialog::Accepted) return;
    // Duplicates are judged by host alone, whatever the port or TLS.
    if (network.FindServer(form.Host())) {
        Tell(QStringLiteral("Server already exists."));
        return;
    }
    if (!m_program.list->AddNewServer(network, form.Host(), false, form.Port(), form.Tls()))
        Tell(QStringLiteral("The server could not be added to the network list."));
}

void NetworkListEditor::EditServer(TxIrcNetwork& network, int row)
{
    // Rows out of range, including -1 for no selection, are ignored.
    if (row < 0 || row >= network.Servers.Count()) return;
    const std::shared_ptr<TxIrcServer> server = network.Servers.Object(row);
    if (!server) return;
    ServerForm form(QStringLiteral("Edit server from ") + network.Name, server->Host, QString::number(server->Port),
                    *m_program.prompt, m_window, server->Tls);
    if (form.exec() != QDialog::Accepted) return;
    const auto other = network.FindServer(form.Host());
    // Finding the same server under the new host is allowed, so an unchanged host can be kept.
    if (other && other != server) {
        Tell(QStringLiteral("Server already exists."));
        return;
    }
    // Nothing changed: nothing to write, and nothing to say.
    const ServerTls tls = form.Tls();
    m_program.list->UpdateServer(network, *server, form.Host(), form.Port(), &tls);
}

// Returns true only when a channel was added, which tells the Channels page to refill and select
// it.
bool NetworkListEditor::AddChannel(TxIrcNetwork& network)
{
    ChannelForm form(QStringLiteral("Add channel to ") + network.Name, {}, *m_program.prompt, m_window);
    if (form.exec() != QDialog::Accepted) return false;
    const ChannelForm::Fields values = form.Values();
    if (network.FindChannel(values.name)) {
        Tell(QStringLiteral("Channel already exists."));
        return false;
    }
    if (!m_program.list->AddNewChannel(network, values.name, false, values.exclude, values.autoJoin, values.key)) {
        Tell(QStringLiteral("The channel could not be added to the network list."));
        return false;
    }
    return true;
}

bool NetworkListEditor::EditChannel(TxIrcNetwork& network, TxIrcChannel& channel)
{
    ChannelForm::Fields fields;
    fields.name = channel.Name;
    fields.key = channel.Key;
    fields.autoJoin = channel.AutoJoin;
    fields.exclude = channel.ExcludeFromCleanup;
    ChannelForm form(QStringLiteral("Edit channel from ") + network.Name, fields, *m_program.prompt, m_window);
    if (form.exec() != QDialog::Accepted) return false;
    const ChannelForm::Fields values = form.Values();
    const auto other = network.FindChannel(values.name);
    // The channel itself may keep its name; only another channel with that name is refused.
    if (other && other.get() != &channel) {
        Tell(QStringLiteral("Channel already exists."));
        return false;
    }
    // True when UpdateChannel returned a channel; the Channels page refills only then.
    return m_program.list->UpdateChannel(network, channel, values.name, values.exclude, values.autoJoin, values.key) !=
           nullptr;
}

bool NetworkListEditor::RemoveChannel(TxIrcNetwork& network, TxIrcChannel& channel)
{
    InformationWindow info(QString::fromLatin1(NetworkRemoval::kRemovingChannel), m_window);
    // Shown and given one pass of the event loop so it is drawn before the removal runs.
    info.show();
    QApplication::processEvents();
    return m_program.removal->RemoveChannel(network, channel, true, &info);
}

void NetworkListEditor::FillPages(NetworkForm& form, TxIrcNetwork& network, int serverRow, int channelRow)
{
    // Null entries are skipped, so a row need not equal the network's index; the page callbacks
    // look entries up by row text.
    QStringList servers;
    for (int i = 0; i < network.Servers.Count(); ++i) {
        if (const auto server = network.Servers.Object(i)) servers.append(ServerEntry(*server));
    }
    QStringList channels;
    for (int i = 0; i < network.Channels.Count(); ++i) {
        if (const auto channel = network.Channels.Object(i)) channels.append(channel->Name);
    }
    form.SetServers(servers, serverRow);
    form.SetChannels(channels, channelRow);
}

void NetworkListEditor::EditNetworkCommand(const std::shared_ptr<TxIrcNetwork>& network)
{
    if (!network) return;
    Bracket bracket(*this);
    NetworkForm::Fields fields;
    fields.name = network->Name;
    fields.autoConnect = network->AutoConnect;
    fields.reconnect = network->Reconnect;
    fields.nickServEnabled = network->NickServEnabled;
    fields.nickServName = network->NickServName;
    fields.nickServPass = network->NickServPass;
    NetworkForm form(QStringLiteral("Edit network ") + network->Name, fields, *m_program.prompt, m_window);
    TxIrcNetwork& net = *network;
    // Rows are turned back into objects by their text: the host of the server entry, or the
    // channel's name.
    const auto serverAt = [&form, &net](int row) { return net.FindServer(HostOfEntry(RowText(form.ServerList(), row))); };
    const auto channelAt = [&form, &net](int row) { return net.FindChannel(RowText(form.ChannelList(), row)); };
    NetworkForm::Pages pages;
    // Every callback captures the form and the network by reference, so they are valid only while
    // form.exec below runs.
    pages.addServer = [&] {
        AddServer(net);
        // The old count, 2 with two servers, selects row 2 if a third row appeared and row 1,
        // clamped, if none did.
        FillPages(form, net, form.ServerList().count(), form.ChannelList().currentRow());
    };
    pages.editServer = [&](int row) {
        const auto server = serverAt(row);
        if (!server) return;
        // EditServer takes an index, so the found server's index in Servers is searched for.
        for (int i = 0; i < net.Servers.Count(); ++i) {
            if (net.Servers.Object(i) == server) EditServer(net, i);
        }
        FillPages(form, net, row, form.ChannelList().currentRow());
    };
    pages.deleteServer = [&](int row) {
        if (const auto server = serverAt(row)) m_program.list->RemoveServer(net, *server);
        // The same row is selected again, clamped: deleting row 2 of 3 selects the new last row,
        // 1.
        FillPages(form, net, row, form.ChannelList().currentRow());
    };
    pages.addChannel = [&] {
        if (AddChannel(net)) FillPages(form, net, form.ServerList().currentRow(), form.ChannelList().count());
    };
    pages.editChannel = [&](int row) {
        if (const auto channel = channelAt(row); channel && EditChannel(net, *channel))
            FillPages(form, net, form.ServerList().currentRow(), row);
    };
    pages.deleteChannel = [&](int row) {
        const auto channel = channelAt(row);
        if (!channel) return;
        // The form's pages and buttons are off during the removal, which runs the event loop for
        // its window.
        form.SetBusy(true);
        RemoveChannel(net, *channel);
        form.SetBusy(false);
        FillPages(form, net, form.ServerList().currentRow(), row);
    };
    pages.moveChannel = [&](int row, bool up) {
        const auto channel = channelAt(row);
        // Returning false leaves the form's list as it was.
        return channel && m_program.list->UpdateChannelOrder(net, *channel, up);
    };
    // The callbacks are copied into the form first; the lists are then filled from the network
    // with the first rows selected.
    form.ShowPages(pages, {}, {});
    FillPages(form, net, 0, 0);
    if (form.exec() != QDialog::Accepted) return;
    // The network may have gone while the dialog was open.
    if (m_program.list->FindNetwork(net.Name) != network) return;
    const NetworkForm::Fields values = form.Values();
    // Keeping the network's own name is allowed; another network with the new name is refused.
    const auto other = m_program.list->FindNetwork(values.name);
    if (other && other != network) {
        Tell(QStringLiteral("Network already exists."));
        return;
    }
    m_program.list->UpdateNetwork(net, values.name, values.nickServPass, values.nickServName, values.reconnect,
                                  values.nickServEnabled, values.autoConnect);
}

void NetworkListEditor::EditChannelCommand(const std::shared_ptr<TxIrcNetwork>& network,
                                           const std::shared_ptr<TxIrcChannel>& channel)
{
    if (!network || !channel) return;
    Bracket bracket(*this);
    EditChannel(*network, *channel);
}

void NetworkListEditor::RemoveNetworkCommand(const std::shared_ptr<TxIrcNetwork>& network)
{
    if (!network) return;
    Bracket bracket(*this);
    if (!m_program.prompt->askYesNo(UserPrompt::Kind::Confirmation,
                                    QStringLiteral("Are you sure you want to remove this network?"), false))
        return;
    // The main window is switched off before the info window's event pass and back on once
    // RemoveNetwork returns.
    if (m_program.setWindowEnabled) m_program.setWindowEnabled(false);
    InformationWindow info(QString::fromLatin1(NetworkRemoval::kRemovingNetwork), m_window);
    info.show();
    QApplication::processEvents();
    m_program.removal->RemoveNetwork(*network, true, &info);
    if (m_program.setWindowEnabled) m_program.setWindowEnabled(true);
}

void NetworkListEditor::RemoveChannelCommand(const std::shared_ptr<TxIrcNetwork>& network,
                                             const std::shared_ptr<TxIrcChannel>& channel)
{
    if (!network || !channel) return;
    Bracket bracket(*this);
    // As with a network, the main window is off while the removal runs.
    if (m_program.setWindowEnabled) m_program.setWindowEnabled(false);
    RemoveChannel(*network, *channel);
    if (m_program.setWindowEnabled) m_program.setWindowEnabled(true);
}

} // namespace quillon

namespace quillon {

void NetworkListEditor::ImportCommand()
{
    // Without a file chooser the command does nothing, before any bracket is taken.
    if (!m_program.chooseFile) return;
    Bracket bracket(*this);
    const QString file = m_program.chooseFile(false);
    // An empty path skips the import.
    if (!file.isEmpty()) m_program.list->ImportNetworkList(file);
}

void NetworkListEditor::ExportCommand()
{
    if (!m_program.chooseFile) return;
    Bracket bracket(*this);
    // Export asks the chooser with true, import with false; an empty path does nothing.
    const QString file = m_program.chooseFile(true);
    if (!file.isEmpty()) m_program.list->ExportNetworkList(file);
}

} // namespace quillon
