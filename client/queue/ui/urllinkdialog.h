#pragma once

#include <QDialog>

namespace quillon {

class NetworkChannelPicker;
class NetworkRegistry;
class UserPrompt;
struct XdccLink;

// "URL link": which network a link's server (and channel) belongs to. The
// networks sorted, the first one selected; "Add" names a new one. Without
// a channel in the link the channel line is left out.
class UrlLinkDialog : public QDialog
{
    Q_OBJECT

public:
    UrlLinkDialog(NetworkRegistry& networks, UserPrompt& prompt, const XdccLink& link, QWidget* parent = nullptr);

    NetworkChannelPicker* Picker() const { return m_picker; }
    // The chosen network after "Add".
    QString Network() const { return m_chosen; }

    // "Add": a network must be selected ("Please select a network.").
    void AddPressed();

private:
    UserPrompt& m_prompt;
    NetworkChannelPicker* m_picker = nullptr;
    QString m_chosen;
};

} // namespace quillon
