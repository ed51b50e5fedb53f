/*
 * Checks FreeSpaceProbe. The static Text formats a mount point and a byte count as megabytes with
 * two decimals, and gives "unknown" for a negative count or an empty mount point. Probe measures
 * on another thread, reports through the spaceMeasured signal, and drops a request while one is
 * still out.
 */
#include "core/freespaceprobe.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using quillon::FreeSpaceProbe;

TEST(FreeSpaceProbe, TextNamesTheMountPointAndTheMegabytes)
{
    // 1536 MiB plus 52428 bytes: 52428 / 1048576 is about 0.0500, so the text shows 1536.05.
    EXPECT_EQ(FreeSpaceProbe::Text("/home", 1536LL * 1024 * 1024 + 5 * 1024 * 1024 / 100), "/home: 1536.05 MB");
    EXPECT_EQ(FreeSpaceProbe::Text("/", 0), "/: 0.00 MB");
    EXPECT_EQ(FreeSpaceProbe::Text("/", -1), "unknown");
    EXPECT_EQ(FreeSpaceProbe::Text("", 10), "unknown");
}

// Waits (bounded) for the answer, running the main thread's events.
QString Answer(QSignalSpy& spy)
{
    // Waits ten seconds at most, in 50 ms waits that run queued events so that the cross-thread
    // signal can be delivered.
    QDeadlineTimer deadline(10000);
    while (spy.isEmpty() && !deadline.hasExpired())
        spy.wait(50);
    return spy.isEmpty() ? QString() : spy.takeFirst().at(0).toString();
}

TEST(FreeSpaceProbe, AnswersOffTheWindowThreadAndOneQuestionAtATime)
{
    quillon::test::TempDir dir;
    FreeSpaceProbe probe;
    QSignalSpy spy(&probe, &FreeSpaceProbe::spaceMeasured);
    probe.Probe(dir.path());
    probe.Probe(dir.path()); // still out: not asked twice
    const QString text = Answer(spy);
    EXPECT_TRUE(text.endsWith(" MB")) << text.toStdString();
    // Delivers any late second answer before checking that none came.
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.isEmpty());

    probe.Probe(dir.filePath("missing/folder"));
    EXPECT_EQ(Answer(spy), "unknown");
}

} // namespace
