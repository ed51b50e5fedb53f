#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace quillon {

class NetworkChannelPicker;
class NetworkRegistry;
struct ManualQueueRequest;
class UserPrompt;

// "Manually add to queue": a network and channel, a bot, a pack or a range
// of packs ("To:"), and optionally the request string the bot wants. "Queue"
// checks the fields in order (an error box and the focus on the first wrong
// one), asks before a range of more than 100 packs, and queues through the
// operation given (the engine's ManualQueue: the count queued, or -1).
class ManualAddDialog : public QDialog
{
    Q_OBJECT

public:
    using QueueOperation = std::function<int(const ManualQueueRequest&)>;

    ManualAddDialog(NetworkRegistry& networks, bool onlyConnected, QueueOperation queue, UserPrompt& prompt,
                    QWidget* parent = nullptr);

    NetworkChannelPicker* Picker() const { return m_picker; }
    // How many packs the last "Queue" queued (-1 before).
    int Queued() const { return m_queued; }

    // "Queue": checks, asks, queues; the dialog closes when packs were queued.
    void QueuePressed();

private:
    QueueOperation m_queue;
    UserPrompt& m_prompt;
    NetworkChannelPicker* m_picker = nullptr;
    QLineEdit* m_bot = nullptr;
    QLineEdit* m_pack = nullptr;
    QLineEdit* m_to = nullptr;
    QCheckBox* m_custom = nullptr;
    QLineEdit* m_command = nullptr;
    int m_queued = -1;
};

} // namespace quillon
