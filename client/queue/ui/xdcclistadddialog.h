#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quillon {

class NetworkChannelPicker;
class NetworkRegistry;
class UserPrompt;
class XdccListRequests;
struct XdccListRequest;

// "Manually add XDCC List request": a network (sorted by name, only the
// connected ones while "Only show connected networks" is checked), one of its
// channels, the bot and an optional pool. "Add" checks the choices in that
// order, tells the user what is missing and puts the focus there; otherwise
// it adds the request and closes. A request needs a listed network and
// channel, so no new network can be named here.
class XdccListAddDialog : public QDialog
{
    Q_OBJECT

public:
    XdccListAddDialog(NetworkRegistry& networks, XdccListRequests& requests, UserPrompt& prompt,
                      bool onlyConnected, QWidget* parent = nullptr);
    ~XdccListAddDialog() override;

    QComboBox& NetworkBox();
    QComboBox& ChannelBox();
    QCheckBox& OnlyConnectedBox();
    QLineEdit& BotEdit() { return *m_bot; }
    QLineEdit& PoolEdit() { return *m_pool; }
    QPushButton& AddButton() { return *m_add; }
    // The request "Add" made (or found), null before.
    std::shared_ptr<XdccListRequest> Added() const { return m_added; }

    // "Add", as the button does it.
    void AddCommand();

private:
    NetworkRegistry& m_networks;
    XdccListRequests& m_requests;
    UserPrompt& m_prompt;
    NetworkChannelPicker* m_picker = nullptr;
    QLineEdit* m_bot = nullptr;
    QLineEdit* m_pool = nullptr;
    QPushButton* m_add = nullptr;
    std::shared_ptr<XdccListRequest> m_added;
};

} // namespace quillon
