/*
 * Keeps requests in a TLinkedList guarded by its own lock, beside a hash from case-folded bot nick
 * and PackNo to requests. Add and Remove keep that hash in step under the same lock. Most finders
 * go through FindFirst, a single locked walk in list order that skips null entries and returns the
 * first match, so each answer is the earliest request that fits.
 */
#include "queue/requestlist.h"

#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/txircrequest.h"

#include <algorithm>

namespace quillon {

namespace {

// Returns false for a request without a pack, or a pack without a bot, so the finders can call it
// on any entry.
bool SameNick(const TXiRCRequest& request, const QString& nick)
{
    return request.Pack && request.Pack->Bot &&
           request.Pack->Bot->Nick.compare(nick, Qt::CaseInsensitive) == 0;
}

} // namespace

QString RequestList::NickPackKey(const QString& nick, const QString& packNo)
{
    // Nick "Bot" and pack "12" give "bot\n12"; case folding maps "BOT" to the same key.
    return nick.toCaseFolded() + QLatin1Char('\n') + packNo;
}

void RequestList::Add(Request request)
{
    auto lock = m_items.Lock();
    // Only requests with a pack and a bot are indexed. Others live in the list alone, and
    // FindRequestOfNick never finds them.
    if (request && request->Pack && request->Pack->Bot)
        m_byNickPack.insert(NickPackKey(request->Pack->Bot->Nick, request->Pack->PackNo), request);
    m_items.Add(std::move(request));
}

bool RequestList::Remove(const Request& request)
{
    auto lock = m_items.Lock();
    if (request && request->Pack && request->Pack->Bot)
        m_byNickPack.remove(NickPackKey(request->Pack->Bot->Nick, request->Pack->PackNo), request);
    return m_items.Remove(request);
}

std::vector<RequestList::Request> RequestList::Snapshot() const
{
    auto lock = m_items.Lock();
    return std::vector<Request>(m_items.begin(), m_items.end());
}

RequestList::Request RequestList::FindFirst(const std::function<bool(const TXiRCRequest&)>& match) const
{
    auto lock = m_items.Lock();
    for (const Request& request : m_items)
        if (request && match(*request)) return request;
    return {};
}

std::vector<RequestList::Request> RequestList::FindNewest(const QSet<quint64>& ids) const
{
    std::vector<Request> found;
    auto lock = m_items.Lock();
    // Stops once as many requests as ids have been found. With ids {7, 9} and 9 newer than 7,
    // found reads 9, 7, and the reverse gives 7, 9.
    for (auto it = m_items.end(); it != m_items.begin() && found.size() < size_t(ids.size());) {
        --it;
        if (*it && ids.contains((*it)->Id)) found.push_back(*it);
    }
    std::reverse(found.begin(), found.end());
    return found;
}

RequestList::Request RequestList::FindById(quint64 id) const
{
    return FindFirst([id](const TXiRCRequest& r) { return r.Id == id; });
}

RequestList::Request RequestList::FindRequest(const TXiRCBot& bot, const QString& packNo,
                                              std::initializer_list<RequestState> states) const
{
    const std::vector<RequestState> wanted(states);
    return FindFirst([&](const TXiRCRequest& r) {
        // The bot is matched by identity (the same object), not by nick as the nick finders do.
        if (!r.Pack || r.Pack->Bot.get() != &bot || r.Pack->PackNo != packNo) return false;
        return wanted.empty() || std::find(wanted.begin(), wanted.end(), r.CurrentState()) != wanted.end();
    });
}

RequestList::Request RequestList::FindRequestOfNick(const QString& nick, const QString& packNo) const
{
    auto lock = m_items.Lock();
    const QString key = NickPackKey(nick, packNo);
    const qsizetype count = m_byNickPack.count(key);
    if (count == 0) return {};
    // One hit is answered from the hash alone. For several, the walk below runs while this lock is
    // still held, which the re-entrant lock allows.
    if (count == 1) return m_byNickPack.value(key);
    // Several (only tests make them): the first in queue order.
    return FindFirst([&](const TXiRCRequest& r) { return SameNick(r, nick) && r.Pack->PackNo == packNo; });
}

RequestList::Request RequestList::FindPacket(const QString& nick, RequestState state) const
{
    return FindFirst([&](const TXiRCRequest& r) { return r.CurrentState() == state && SameNick(r, nick); });
}

RequestList::Request RequestList::FindAnyOfNick(const QString& nick) const
{
    return FindFirst([&](const TXiRCRequest& r) { return SameNick(r, nick); });
}

int RequestList::CountBotRequests(const QString& nick) const
{
    auto lock = m_items.Lock();
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [&](const Request& r) { return r && SameNick(*r, nick); }));
}

bool RequestList::IsGoodBot(const QString& nick) const
{
    // True when no request of the nick is active, including when the nick has no requests at all.
    return !FindFirst(
        [&](const TXiRCRequest& r) { return IsActiveState(r.CurrentState()) && SameNick(r, nick); });
}

RequestList::Request RequestList::FindDCC(const QString& nick, qint64 port) const
{
    return FindFirst([&](const TXiRCRequest& r) {
        return r.HasRunningThread() && SameNick(r, nick) && r.DccPort == port;
    });
}

RequestList::Request RequestList::FindDCC2(const QString& nick, qint64 port) const
{
    // Unlike FindDCC, no running thread is required, so a request whose transfer has ended still
    // matches its nick and port.
    return FindFirst([&](const TXiRCRequest& r) { return SameNick(r, nick) && r.DccPort == port; });
}

bool RequestList::FindFileName(const QString& downloadPath) const
{
    return bool(FindFirst(
        [&](const TXiRCRequest& r) { return r.HasRunningThread() && r.DownloadPath == downloadPath; }));
}

} // namespace quillon
