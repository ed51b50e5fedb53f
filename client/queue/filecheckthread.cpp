/*
 * Hashes one file on a short-lived thread and passes the sums to the callback, even when the run
 * was stopped or failed.
 */
#include "queue/filecheckthread.h"

namespace quillon {

FileCheckThread::FileCheckThread(QString path, ExpectedSums expected, Done done)
    : TxShortThread(nullptr, QStringLiteral("[FileCheckThread.Execute]")), m_path(std::move(path)),
      m_expected(std::move(expected)), m_done(std::move(done))
{}

FileCheckThread::~FileCheckThread()
{
    StopAndJoin();
}

void FileCheckThread::Execute()
{
    // Only sums with an expected value are computed, and the stop check lets a long read end
    // between chunks.
    const ComputedSums sums = ComputeFileSums(m_path, !m_expected.crc32.isEmpty(), !m_expected.md5.isEmpty(),
                                              [this] { return StopRequested(); });
    if (m_done) m_done(sums);
}

} // namespace quillon
