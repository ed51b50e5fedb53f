// The places the network list commands keep connected: those of requests
// that are still to run or running, in every state but the finished ones and
// Paused.

#include "queue/unfinishedrequestplaces.h"

#include "queue/txircrequest.h"
#include "unit/queue/queuefixture.h"

namespace quillon::test {
namespace {

// One state for the first network's request, with whether that request must still name its
// channel.
struct PlaceCase
{
    RequestState state;
    bool kept;
};

class UnfinishedPlaces : public QueueFixture, public ::testing::WithParamInterface<PlaceCase>
{
};

TEST_P(UnfinishedPlaces, OnlyUnfinishedRequestsNameTheirBotsPlace)
{
    const auto onFirst = Add(QStringLiteral("firstbot"));
    ASSERT_TRUE(onFirst);
    // The fixture's Add places this request on the first network's channel, which is what the kept
    // check looks for.
    onFirst->SetState(GetParam().state, {}, {});
    // A second request on the other network stays unfinished throughout.
    const auto bot = offers.FindOrAddBot(QStringLiteral("otherbot"), model.secondChannel, model.second);
    ASSERT_TRUE(queue->AddPackToLocalQueue(offers.AddOrUpdatePack(QStringLiteral("#2"), QStringLiteral("1M"),
                                                                  QStringLiteral("b"), bot)));

    // Places are built from the queue's whole request list, so the second network's channel must
    // appear whatever state the first request is in.
    const std::vector<RequestPlace> places = UnfinishedRequestPlaces(queue->Requests()).Places();
    const auto holds = [&](const std::shared_ptr<TxIrcChannel>& channel) {
        return std::any_of(places.begin(), places.end(),
                           [&](const RequestPlace& place) { return place.Channel == channel; });
    };
    EXPECT_EQ(holds(model.firstChannel), GetParam().kept);
    EXPECT_TRUE(holds(model.secondChannel));
    // Each place pairs a channel with the very network that channel points to.
    for (const RequestPlace& place : places)
        EXPECT_EQ(place.Network.get(), place.Channel->Network);
}

// Paused drops out along with Done, Fatal and Cancelled, while Failed and TimedOut still hold
// their bot's place. Test names carry the state's number.
INSTANTIATE_TEST_SUITE_P(States, UnfinishedPlaces,
                         ::testing::Values(PlaceCase{RequestState::LocallyQueued, true},
                                           PlaceCase{RequestState::Requesting, true},
                                           PlaceCase{RequestState::Receiving, true},
                                           PlaceCase{RequestState::Queued, true},
                                           PlaceCase{RequestState::Failed, true},
                                           PlaceCase{RequestState::TimedOut, true},
                                           PlaceCase{RequestState::Paused, false},
                                           PlaceCase{RequestState::Done, false},
                                           PlaceCase{RequestState::Fatal, false},
                                           PlaceCase{RequestState::Cancelled, false}),
                         [](const auto& info) { return "State" + std::to_string(int(info.param.state)); });

} // namespace
} // namespace quillon::test
