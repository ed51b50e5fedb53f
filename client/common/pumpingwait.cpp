#include "common/pumpingwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <thread>

namespace quillon {

bool WaitWithMessagePumping(const std::function<bool()>& done, int timeoutMs, int pollMs)
{
    // Checked before any timer or loop is built, so a condition that already holds returns at
    // once.
    if (done())
        return true;
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // An interval of zero or less becomes 1 ms, so neither path polls without pausing.
    pollMs = qMax(1, pollMs);

    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
        return true;
    }

    // A nested loop woken by a short timer: the condition usually changes on
    // another thread, which posts nothing when it does.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(pollMs);
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        } else if (deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    // held is false when the loop quit on the deadline. done() is checked once more so that a
    // condition which turned true at the last moment still counts.
    return held || done();
}

} // namespace quillon
