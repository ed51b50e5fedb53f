#pragma once

#include <QWidget>

#include <memory>

namespace quillon {

class MessageView;
class TxIrcNetwork;

// A window with one display and no input: a network's "Messages" window
// (the network's server messages) and the one window of all private
// messages, whose display scrolls a page per wheel step.
class Tmessageform : public QWidget
{
    Q_OBJECT

public:
    // A network's Messages window, captioned with the network's name.
    explicit Tmessageform(const std::shared_ptr<TxIrcNetwork>& network, QWidget* parent = nullptr);
    // The dedicated window of private messages.
    explicit Tmessageform(QWidget* parent = nullptr);

    MessageView& Display() { return *m_display; }
    // Null for the dedicated window.
    std::shared_ptr<TxIrcNetwork> Network() const { return m_network.lock(); }
    bool Dedicated() const { return m_dedicated; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();

    std::weak_ptr<TxIrcNetwork> m_network;
    bool m_dedicated;
    MessageView* m_display = nullptr;
};

} // namespace quillon
