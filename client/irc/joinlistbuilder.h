#pragma once

#include <QString>

#include <functional>

namespace quillon {

// Gathers channels to join into as few JOIN lines as the server allows: a
// channel with a key gets a JOIN of its own at once (a key list would pair
// keys with the wrong names), the others are collected into one comma list
// that goes out whenever the next name would make it longer than the limit
// (that name then starts the next list), and once more at Finish.
class JoinListBuilder
{
public:
    // Sends one JOIN: a channel or a comma list, and a key (empty: none).
    using Sender = std::function<void(const QString& channels, const QString& key)>;
    static constexpr int kMaxListLength = 250;

    explicit JoinListBuilder(Sender send, int maxListLength = kMaxListLength);

    void Add(const QString& channel, const QString& key);
    // Sends what is still collected.
    void Finish();

private:
    Sender m_send;
    int m_maxListLength;
    QString m_list;
};

} // namespace quillon
