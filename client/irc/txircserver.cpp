/*
 * Keeps a server's resolved addresses and chooses the one the next connect uses. The methods that
 * read or pick addresses hold the list's own lock, so a connection thread picking addresses and
 * the main thread clearing them cannot interleave. CurrentIP and CurrentIPText change only through
 * MakeCurrent, which both callers reach under that lock. RecordFailure feeds GetNextIP and
 * HasValidIP: an address that failed three times is skipped by both.
 */
#include "irc/txircserver.h"

#include <QRandomGenerator>
#include <QStringList>

#include <iterator>

namespace quillon {

TxIrcServer::TxIrcServer(TxIrcNetwork* network) : Network(network) {}

TxIrcServer::~TxIrcServer()
{
    ClearIPs();
}

void TxIrcServer::AddIP(const QString& address)
{
    auto ip = std::make_shared<TxIP>();
    ip->Address = address;
    IPs.Add(std::move(ip));
}

void TxIrcServer::PickRandomIP()
{
    auto lock = IPs.Lock();
    const int count = IPs.Count();
    if (count == 0)
        return;
    auto it = IPs.begin();
    // bounded(count) yields 0 to count-1, so with three addresses the iterator moves 0, 1 or 2
    // steps and always lands on an entry.
    std::advance(it, QRandomGenerator::global()->bounded(count));
    MakeCurrent(*it);
}

std::shared_ptr<TxIP> TxIrcServer::GetNextIP()
{
    auto lock = IPs.Lock();
    if (IPs.Count() == 0)
        return nullptr;

    // The round starts after the current entry (at the first entry when there
    // is none or it is the last) and ends at the current entry itself.
    auto start = IPs.begin();
    if (CurrentIP) {
        for (auto it = IPs.begin(); it != IPs.end(); ++it) {
            if (*it == CurrentIP) {
                start = std::next(it);
                break;
            }
        }
        if (start == IPs.end())
            start = IPs.begin();
    }
    // Example with A, B, C, where B is current and C has failed three times: the round starts at
    // C, skips it, wraps to A and returns A.
    auto it = start;
    do {
        if ((*it)->Usable()) {
            MakeCurrent(*it);
            return *it;
        }
        if (++it == IPs.end())
            it = IPs.begin();
    } while (it != start);
    // Nothing usable: the entry after the old current one still becomes current. With A current
    // and none usable, B becomes current and the next call starts its round at C.
    MakeCurrent(*start);
    return nullptr;
}

bool TxIrcServer::HasValidIP()
{
    auto lock = IPs.Lock();
    for (const auto& ip : IPs) {
        if (ip->Usable())
            return true;
    }
    return false;
}

void TxIrcServer::RecordFailure(const std::shared_ptr<TxIP>& ip)
{
    auto lock = IPs.Lock();
    // A null ip is ignored. Failures keeps counting past the limit; the step from 2 to 3 also sets
    // Invalid.
    if (ip && ++ip->Failures > 2)
        ip->Invalid = true;
}

void TxIrcServer::ClearIPs()
{
    auto lock = IPs.Lock();
    IPs.Clear();
    CurrentIP.reset();
}

QStringList TxIrcServer::IPTexts()
{
    auto lock = IPs.Lock();
    QStringList texts;
    for (const auto& ip : IPs)
        texts.append(ip->Address);
    return texts;
}

void TxIrcServer::MakeCurrent(const std::shared_ptr<TxIP>& ip)
{
    CurrentIP = ip;
    // ip must not be null; both callers pass an entry of a non-empty list.
    CurrentIPText.set(ip->Address);
}

} // namespace quillon
