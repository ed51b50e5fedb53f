#pragma once

#include "irc/txshortthread.h"
#include "queue/filesums.h"

#include <QString>

#include <functional>

namespace quillon {

// Hashes one finished file off the main thread, so that a file of several
// GiB keeps nothing waiting, and hands the sums to `done` on this thread
// (the owner forwards them to the main thread). Stopping it mid-file
// reports the error "stopped".
class FileCheckThread final : public TxShortThread
{
public:
    using Done = std::function<void(const ComputedSums&)>;

    FileCheckThread(QString path, ExpectedSums expected, Done done);
    ~FileCheckThread() override;

private:
    void Execute() override;

    const QString m_path;
    const ExpectedSums m_expected;
    Done m_done;
};

} // namespace quillon
