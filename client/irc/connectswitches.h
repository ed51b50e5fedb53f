#pragma once

#include <QObject>

namespace quillon {

// The two program-wide switches of the network list: whether the connect
// pump connects networks ("autoconnect") and joins their channels
// ("autojoin"). Start-up sets them from the settings; the busy commands and
// --get turn them on and off. Main thread.
class ConnectSwitches : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool AutoConnect() const { return m_autoConnect; }
    bool AutoJoin() const { return m_autoJoin; }
    void SetAutoConnect(bool on);
    void SetAutoJoin(bool on);

signals:
    void changed();

private:
    bool m_autoConnect = false;
    bool m_autoJoin = false;
};

} // namespace quillon
