/*
 * Sends each keyed channel alone at once and batches the rest into length-capped comma lists.
 */
#include "irc/joinlistbuilder.h"

namespace quillon {

JoinListBuilder::JoinListBuilder(Sender send, int maxListLength)
    : m_send(std::move(send)), m_maxListLength(maxListLength)
{
}

void JoinListBuilder::Add(const QString& channel, const QString& key)
{
    if (channel.isEmpty())
        return;
    if (!key.isEmpty()) {
        m_send(channel, key);
        return;
    }
    if (m_list.isEmpty()) {
        m_list = channel;
        return;
    }
    // With limit 10, "#ab,#cd" (7) plus a comma plus "#efg" (4) makes 12 > 10, so "#ab,#cd" goes
    // out and "#efg" starts the next list.
    if (m_list.size() + 1 + channel.size() > m_maxListLength) {
        m_send(m_list, QString());
        m_list = channel;
        return;
    }
    m_list += QLatin1Char(',') + channel;
}

void JoinListBuilder::Finish()
{
    if (m_list.isEmpty())
        return;
    const QString list = m_list;
    m_list.clear();
    m_send(list, QString());
}

} // namespace quillon
