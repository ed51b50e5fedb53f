#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace quillon {

class NetworkForm;
class NetworkList;
class NetworkRemoval;
class TxIrcChannel;
class TxIrcNetwork;
class UserPrompt;

// The editing commands of the network list tree, its tool bar and the File
// menu: the add, edit and remove dialogs and what they call. Every dialog
// runs inside the actions-allowed bracket, so the timed clean-up waits
// meanwhile; whatever the dialog edits is looked up again after it closed,
// since a network or channel can go while a dialog is open.
class NetworkListEditor : public QObject
{
    Q_OBJECT

public:
    struct Program
    {
        NetworkList* list = nullptr;
        NetworkRemoval* removal = nullptr;
        UserPrompt* prompt = nullptr;
        // The actions-allowed bracket: waits until no timed action runs and
        // holds them off; lets them run again.
        std::function<void()> holdActions;
        std::function<void()> releaseActions;
        // Off while a removal runs: menus, tool bars, tabs, the lists.
        std::function<void(bool)> setWindowEnabled;
        // The file to import (save false) or export to (save true); "" when
        // the user cancelled.
        std::function<QString(bool save)> chooseFile;
    };

    NetworkListEditor(Program program, QWidget* window);
    ~NetworkListEditor() override;

    // Add > "Network": "Add new network"; a name already listed is told and
    // the dialog opens anew; afterwards the offer to edit the new network.
    void AddNetworkCommand();
    // Add > "Server" / "Channel" for the network (of the selected node).
    void AddServerCommand(const std::shared_ptr<TxIrcNetwork>& network);
    void AddChannelCommand(const std::shared_ptr<TxIrcNetwork>& network);
    // "Edit": the network dialog with its pages, or the channel dialog.
    void EditNetworkCommand(const std::shared_ptr<TxIrcNetwork>& network);
    void EditChannelCommand(const std::shared_ptr<TxIrcNetwork>& network, const std::shared_ptr<TxIrcChannel>& channel);
    // "Remove": a network after the question, a channel at once; both with
    // the "Information" window.
    void RemoveNetworkCommand(const std::shared_ptr<TxIrcNetwork>& network);
    void RemoveChannelCommand(const std::shared_ptr<TxIrcNetwork>& network,
                              const std::shared_ptr<TxIrcChannel>& channel);

    // "Import" / "Export" of the network list.
    void ImportCommand();
    void ExportCommand();

signals:
    // A network was added (the tree expands and selects it).
    void networkAdded(const QString& name);

private:
    class Bracket;
    void FillPages(NetworkForm& form, TxIrcNetwork& network, int serverRow, int channelRow);
    void AddServer(TxIrcNetwork& network);
    void EditServer(TxIrcNetwork& network, int row);
    bool AddChannel(TxIrcNetwork& network);
    bool EditChannel(TxIrcNetwork& network, TxIrcChannel& channel);
    bool RemoveChannel(TxIrcNetwork& network, TxIrcChannel& channel);
    void Tell(const QString& text);

    Program m_program;
    QWidget* m_window;
    int m_bracketDepth = 0;
};

} // namespace quillon
