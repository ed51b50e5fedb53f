#pragma once

#include "common/codepage.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// What the offers fuzz targets share: the text of an input, and a network
// with one channel as the IRC model holds it.
namespace fuzzoffers {

// The first byte picks the reading of the rest: as a received IRC line
// (UTF-8 when valid, else Windows-1252), or as raw UTF-16 units, which may
// hold lone surrogates no decoded line has.
inline QString Text(const uint8_t* data, size_t size, size_t maxBytes = 1024)
{
    if (size == 0) return {};
    const size_t length = size - 1 < maxBytes ? size - 1 : maxBytes;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    if (data[0] & 1) return QString(reinterpret_cast<const QChar*>(bytes), qsizetype(length / 2));
    return quillon::DecodeIrcLine(QByteArray(bytes, qsizetype(length)));
}

struct Model
{
    Model()
    {
        context.counters = &counters;
        context.closing = &closing;
        context.prompt = &prompt;
        network = std::make_shared<quillon::TxIrcNetwork>(context);
        network->SetName(QStringLiteral("fuzz"));
        channel = network->AddChannel(QStringLiteral("#xdcc"));
        channel->SetStatus(quillon::ChannelStatus::Joined);
    }

    quillon::IrcCounters counters;
    std::atomic<bool> closing{false};
    quillon::DefaultAnswerPrompt prompt;
    quillon::IrcContext context;
    std::shared_ptr<quillon::TxIrcNetwork> network;
    std::shared_ptr<quillon::TxIrcChannel> channel;
};

} // namespace fuzzoffers
