/*
 * Tests the queue of networks that the connect pump cycles through. Make builds named networks
 * that share one context, and Names reads the queue back in order by name. The networks enter at
 * the back, at the front or at a random place, and leave through GetFirstFromQueue or
 * DeleteFromQueue. The first test expects a network whose last owner outside the queue is reset to
 * be skipped rather than handed out.
 */
#include "irc/irccontext.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircnetwork.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

class ConnectQueue : public ::testing::Test
{
protected:
    // Each network shares m_context, and its name is the only thing Names reads back.
    std::shared_ptr<TxIrcNetwork> Make(const QString& name)
    {
        auto network = std::make_shared<TxIrcNetwork>(m_context);
        network->SetName(name);
        return network;
    }
    static QStringList Names(const TDXConnectQueue& queue)
    {
        QStringList names;
        for (const auto& network : queue.Networks())
            names.append(network->Name);
        return names;
    }

    IrcContext m_context;
    TDXConnectQueue m_queue;
};

TEST_F(ConnectQueue, RotatesMovesToFrontAndForgetsDestroyedNetworks)
{
    auto a = Make("a"), b = Make("b"), c = Make("c");
    m_queue.AddToBack(a);
    m_queue.AddToBack(b);
    m_queue.AddToBack(c);

    // The pump's rotation: take the first, append it again.
    auto first = m_queue.GetFirstFromQueue();
    m_queue.AddToBack(first);
    EXPECT_EQ(Names(m_queue), (QStringList{"b", "c", "a"}));

    // AddToFront of a network that is already queued moves it instead of adding a second entry, so
    // b, c, a becomes a, b, c.
    m_queue.AddToFront(a);
    EXPECT_EQ(Names(m_queue), (QStringList{"a", "b", "c"}));

    // With b's only outside owner gone, the queue hands out a, then c, then nullptr once it is
    // empty.
    b.reset();
    EXPECT_EQ(m_queue.GetFirstFromQueue(), a);
    EXPECT_EQ(m_queue.GetFirstFromQueue(), c);
    EXPECT_EQ(m_queue.GetFirstFromQueue(), nullptr);
}

TEST_F(ConnectQueue, NewNetworksGoSomewhereAmongTheCurrentOnes)
{
    std::vector<std::shared_ptr<TxIrcNetwork>> keep;
    for (int i = 0; i < 50; ++i) {
        keep.push_back(Make(QString::number(i)));
        m_queue.AddToQueue(keep.back());
    }
    EXPECT_EQ(m_queue.Count(), 50);
    // A random place among the current ones, never the back: fifty networks
    // cannot come out in the order they were added.
    QStringList inOrder;
    for (int i = 0; i < 50; ++i)
        inOrder.append(QString::number(i));
    EXPECT_NE(Names(m_queue), inOrder);
    // DeleteFromQueue takes a raw pointer, and keep still owns all fifty networks, so the removal
    // is not a matter of expiry.
    m_queue.DeleteFromQueue(keep[10].get());
    EXPECT_FALSE(Names(m_queue).contains("10"));
}

} // namespace
