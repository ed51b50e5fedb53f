// The queue's batched announcements and the queue list model over them,
// checked by Qt's model tester on every change.

#include "queue/queuemodel.h"
#include "unit/queue/queuefixture.h"
#include "queue/txircrequest.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

namespace quillon::test {
namespace {

using S = RequestState;

// QueueModel is built over the fixture's queue, and the Fatal tester aborts the test at the first
// broken model rule after any change.
class QueueModelFixture : public QueueFixture
{
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        listModel = std::make_unique<QueueModel>(*queue);
        tester = std::make_unique<QAbstractItemModelTester>(listModel.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Delivering posted events alone is enough for the queue's batched announcements to reach the
    // model.
    static void DeliverQueued() { QCoreApplication::sendPostedEvents(); }

    // The display text of one cell.
    QString Cell(int row, int column) const { return listModel->index(row, column).data().toString(); }

    std::unique_ptr<QueueModel> listModel;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(QueueModelFixture, RowsArriveOncePerBatchAndLeaveBeforeTheirRequests)
{
    QSignalSpy added(queue.get(), &DownloadQueue::requestsAdded);
    // The two additions arrive as one requestsAdded batch whose ids are in the order the requests
    // were added.
    auto first = Add("alpha", "#1");
    auto second = Add("beta", "#2");
    EXPECT_EQ(listModel->rowCount(), 0) << "additions are announced on the next turn of the event loop";
    DeliverQueued();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.takeFirst().at(0).value<QList<quint64>>(), QList<quint64>({first->Id, second->Id}));
    ASSERT_EQ(listModel->rowCount(), 2);
    EXPECT_EQ(Cell(0, QueueModel::BotColumn), "alpha");
    EXPECT_EQ(Cell(1, QueueModel::NoColumn), "#2");
    EXPECT_EQ(Cell(0, QueueModel::LastRequestColumn), "n/a");

    // A request made and removed within one turn never shows up.
    auto brief = Add("gamma", "#3");
    queue->RemoveRequest(brief);
    brief.reset();
    DeliverQueued();
    EXPECT_EQ(listModel->rowCount(), 2);

    // Both requests are made finished so that Clear takes them away; it returns true and announces
    // them in a single batch before they go.
    first->SetState(S::Fatal, {}, "gone");
    second->SetState(S::Done, {}, "done");
    QSignalSpy aboutToRemove(queue.get(), &DownloadQueue::requestsAboutToBeRemoved);
    QObject::connect(queue.get(), &DownloadQueue::requestsAboutToBeRemoved, [&](const QList<quint64>& ids) {
        // The rows can still be read while they go.
        for (const quint64 id : ids)
            EXPECT_TRUE(queue->Requests().FindById(id));
    });
    EXPECT_TRUE(queue->Clear());
    EXPECT_EQ(aboutToRemove.count(), 1) << "one batch for the whole clear";
    EXPECT_EQ(listModel->rowCount(), 0);
}

TEST_F(QueueModelFixture, ChangesRepaintOncePerTurnAndStateChangesAreEachReported)
{
    auto request = Add("bot");
    DeliverQueued();
    QSignalSpy changed(queue.get(), &DownloadQueue::requestsChanged);
    QSignalSpy states(queue.get(), &DownloadQueue::requestStateChanged);
    // Each of the two state changes is signalled at once, but both repaints fold into one
    // requestsChanged batch; attempts reads 1 after one Requesting.
    request->SetState(S::Requesting, {}, "asking");
    request->SetState(S::Queued, "4", "queued");
    EXPECT_EQ(states.count(), 2) << "every state change is reported as it happens";
    DeliverQueued();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<QList<quint64>>(), QList<quint64>({request->Id}));
    EXPECT_EQ(Cell(0, QueueModel::StatusColumn), "Queued");
    EXPECT_EQ(Cell(0, QueueModel::QueuePositionColumn), "4");
    EXPECT_EQ(Cell(0, QueueModel::AttemptsColumn), "1");
}

// The Status column tells a file being checked and a file found intact.
TEST_F(QueueModelFixture, StatusShowsTheCheckOfTheFinishedFile)
{
    using C = TXiRCRequest::FileCheck;
    auto request = Add("bot");
    DeliverQueued();
    // The Check value is set before each state: Checking shows while Moving, Verified shows while
    // Done, and Mismatch still shows Failed.
    const struct
    {
        S state;
        C check;
        const char* status;
    } cases[] = {{S::Moving, C::None, "Moving"},   {S::Moving, C::Checking, "Checking"},
                 {S::Done, C::None, "Done"},       {S::Done, C::Verified, "Verified"},
                 {S::Failed, C::Mismatch, "Failed"}};
    for (const auto& c : cases) {
        request->Check = c.check;
        request->SetState(c.state, {}, {});
        DeliverQueued();
        EXPECT_EQ(Cell(0, QueueModel::StatusColumn), c.status) << c.status;
    }
}

// The texts come from raw figures, and each column sorts by its value.
TEST_F(QueueModelFixture, FiguresAreFormattedAndSortByValue)
{
    auto slow = Add("slow", "#9");
    auto fast = Add("fast", "#10");
    DeliverQueued();
    for (const auto& request : {slow, fast})
        request->SetState(S::Receiving, {}, {});
    slow->Progress = 0.25;
    slow->ReceivedBytes = 999 * 1024;
    slow->SpeedKiBps = 9.7;
    slow->EtaSeconds = 600;
    fast->Progress = 0.5;
    fast->ReceivedBytes = 2 * 1024 * 1024;
    fast->SpeedKiBps = 100;
    fast->EtaSeconds = 90;
    fast->Priority = TXiRCRequest::kHighPriority;
    // The figures are written straight into the requests, so NoteChanged is what asks for the
    // batched repaint.
    queue->NoteChanged(slow->Id);
    queue->NoteChanged(fast->Id);
    DeliverQueued();

    EXPECT_EQ(Cell(0, QueueModel::PercentColumn), "25%");
    // 9.7 KiB/s is shown as "9", 600 s as "0h:10m:0s", and 2 MiB as "2.00M" in the current locale.
    EXPECT_EQ(Cell(0, QueueModel::SpeedColumn), "9");
    EXPECT_EQ(Cell(0, QueueModel::EstimatedColumn), "0h:10m:0s");
    EXPECT_EQ(Cell(1, QueueModel::ReceivedColumn), QLocale().toString(2.0, 'f', 2) + "M");
    EXPECT_TRUE(listModel->index(1, 0).data(QueueModel::HighPriorityRole).toBool());
    EXPECT_DOUBLE_EQ(listModel->index(0, 0).data(QueueModel::ProgressRole).toDouble(), 0.25);

    QSortFilterProxyModel sorted;
    sorted.setSourceModel(listModel.get());
    // Sorting by SortRole compares raw values, not texts.
    sorted.setSortRole(QueueModel::SortRole);
    struct SortCase
    {
        int column;
        const char* first;
    };
    // By text "999K" > "2.00M", "0h:10m:0s" < "0h:1m:30s" and "#10" < "#9";
    // by value the order turns round.
    for (const SortCase c : {SortCase{QueueModel::ReceivedColumn, "slow"},
                             SortCase{QueueModel::EstimatedColumn, "fast"},
                             SortCase{QueueModel::NoColumn, "slow"}, SortCase{QueueModel::SpeedColumn, "slow"}}) {
        // Ascending by value: received 999K before 2M gives slow, 90 s before 600 s gives fast, #9
        // before #10 gives slow, and 9.7 before 100 gives slow.
        sorted.sort(c.column, Qt::AscendingOrder);
        EXPECT_EQ(sorted.index(0, QueueModel::BotColumn).data().toString(), c.first) << "column " << c.column;
    }
}

} // namespace
} // namespace quillon::test
