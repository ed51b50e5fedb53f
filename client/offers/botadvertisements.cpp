/*
 * Reads XDCC bots' summary lines into the bot's fields. HandleBot first resolves a channel, drops
 * trigger lines and pack-info hints, then tests the "slots open" form and otherwise the phrase
 * table, where the first row that matches wins. It then finds or adds the bot, marks it seen, and
 * hands the text to one of four rule readers. Each reader tokenizes with TokenReader and fills the
 * text and number fields on TXiRCBot. Most rows, and the slots-open form, zero the bot's Score;
 * request rows leave it. A RefreshAll job is then queued.
 */
#include "offers/botadvertisements.h"

#include "common/tokenreader.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerunits.h"
#include "offers/tdxqueue.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"

#include <QDateTime>
#include <array>
#include <limits>

namespace quillon {

namespace {

// Chooses which reader HandleBot's switch calls; no table row carries SlotsOpen, since that form
// has its own test before the table.
enum class Rule { SlotsOpen, Speed, Request, Pairs };
// None leaves RequestByCtcp alone; ByMsg sets it true for any command but "/msg"; ByCtcp sets it
// true only for "/ctcp".
enum class RequestTest { None, ByMsg, ByCtcp };

// With this value Cut starts right after the row's phrase; any other value drops that many
// characters from the start of the line, wherever the phrase was found.
constexpr int kCutToPhrase = -1;

// One row of the phrase table. The strip characters: for the speed rule the
// trailing one of the current speed, for the request rule the leading one of
// the command word, for the pair rule the trailing one of the slot total.
struct Row
{
    QString phrase;
    QString second; // must occur too (empty: none)
    int cut;        // kCutToPhrase, or the number of leading characters
    Rule rule;
    QChar strip;
    QString follow; // record phrase (speed) or queue phrase (pairs)
    QChar followStrip;
    RequestTest test;
    // Only rows with this set accept a leading "/dccallow" word before the request command.
    bool dccAllow;
    // Whether HandleBot zeroes the bot's Score after reading the line.
    bool resetScore;
};

// A null QChar, which WithoutTrailing and RequestRule take as nothing to strip.
const QChar kNone{};

// Rows are tried top to bottom against the lower-cased line, and the first whose phrase (and
// second phrase, if any) occurs wins. Order therefore decides between overlapping phrases, and
// every phrase must be lower case to match at all. Built once on first call.
const std::array<Row, 12>& Rows()
{
    // Row 1 (slots open) has its own test and comes before these.
    static const QString pack = QStringLiteral("#<pack number>");
    const QChar comma = QLatin1Char(',');
    const QChar quote = QLatin1Char('"');
    // The guillemets some bots wrap values in; they serve as strip characters and end some
    // phrases.
    const QChar open = QChar(0x00AB);
    const QChar close = QChar(0x00BB);
    // clang-format off
    static const std::array<Row, 12> rows{{
        // phrase, second phrase, cut, rule, strip, record/queue phrase, its strip, request test, dccallow, score
        {QStringLiteral("bandwidth usage ** current: "), {}, kCutToPhrase, Rule::Speed, comma,
         QStringLiteral("record: "), kNone, RequestTest::None, false, true},
        {QStringLiteral("to request a file, type "), {}, kCutToPhrase, Rule::Request, quote,
         {}, kNone, RequestTest::ByMsg, false, false},
        {QStringLiteral(" to request a file type: "), {}, kCutToPhrase, Rule::Request, quote,
         {}, kNone, RequestTest::ByMsg, false, false},
        {QStringLiteral("usage: "), pack, 7, Rule::Request, kNone,
         {}, kNone, RequestTest::ByMsg, false, false},
        {QStringLiteral("kiri"), QStringLiteral(">> sends: "), 10, Rule::Pairs, comma,
         QStringLiteral(", queues: "), kNone, RequestTest::None, false, true},
        {QStringLiteral("bandwidth >> current: "), {}, kCutToPhrase, Rule::Speed, comma,
         QStringLiteral("record: "), kNone, RequestTest::None, false, true},
        {QStringLiteral(" to request a slut file type: \""), {}, kCutToPhrase, Rule::Request, quote,
         {}, kNone, RequestTest::ByMsg, false, false},
        {QStringLiteral(u"current bw:\u00AB"), {}, kCutToPhrase, Rule::Speed, close,
         QStringLiteral(u"record cps:\u00AB"), QLatin1Char('b'), RequestTest::None, false, true},
        {QStringLiteral("type:"), pack, 5, Rule::Request, open,
         {}, kNone, RequestTest::ByCtcp, false, false},
        {QStringLiteral(u"\u00BB\u00BB receive file: "), pack, 17, Rule::Request, kNone,
         {}, kNone, RequestTest::ByCtcp, false, false},
        {QStringLiteral("syntax: "), pack, 8, Rule::Request, kNone,
         {}, kNone, RequestTest::ByCtcp, true, false},
        {QStringLiteral(u"xdcc server active sends:\u00AB"), {}, 26, Rule::Pairs, close,
         QStringLiteral(u"\u00BB queues:\u00AB"), close, RequestTest::None, false, true},
    }};
    // clang-format on
    return rows;
}

bool IsDigit(QChar c)
{
    // ASCII digits only, unlike QChar::isDigit, which also accepts digits of other scripts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Row 1: " slots open" (else " slot open") right after a decimal digit.
bool SlotsOpenRow(const QString& line)
{
    qsizetype at = line.indexOf(QLatin1String(" slots open"));
    if (at < 0) at = line.indexOf(QLatin1String(" slot open"));
    // at > 0 makes sure a character precedes the phrase. For "2 of 3 slots open", at is 6 and
    // line[5] is '3', so the test holds.
    return at > 0 && IsDigit(line.at(at - 1));
}

// "To request details, type "/msg Bot xdcc info #x"": the bot answers
// "xdcc info", which may carry the pack's MD5.
bool PackInfoRow(const QString& line)
{
    // Both phrases must occur; a line with only one of them goes on to the other tests.
    return line.contains(QLatin1String("to request details, type ")) &&
           line.contains(QLatin1String("xdcc info #"));
}

QString WithoutTrailing(QString text, QChar strip)
{
    // Drops at most one character, and only when it is the given strip character.
    if (!strip.isNull() && text.endsWith(strip)) text.chop(1);
    return text;
}

// The pair rule: "in use/total" into free and total.
void PairRule(QString token, QChar strip, QString& freeText, QString& totalText, qint32& freeNumber)
{
    // Without a slash the outputs stay as they were.
    const qsizetype slash = token.indexOf(QLatin1Char('/'));
    if (slash < 0) return;
    token[slash] = QLatin1Char(' ');
    TokenReader reader(token);
    const QString used = reader.GetNextToken();
    const QString total = WithoutTrailing(reader.GetNextToken(), strip);
    freeText = used;
    totalText = total;
    qint32 usedNumber = 0;
    qint32 totalNumber = 0;
    // Either number unreadable: both texts become "n" and the free count -1.
    if (!ParseInt32(used, usedNumber) || !ParseInt32(total, totalNumber)) {
        freeText = QStringLiteral("n");
        freeNumber = -1;
        totalText = QStringLiteral("n");
        return;
    }
    // Free places are total minus in use, in 64 bits so that extreme values cannot overflow. For
    // "1/20," with strip ',': the token becomes "1 20,", used is "1" and total is "20", so free is
    // 19 and freeText "19".
    const qint64 free = qint64(totalNumber) - usedNumber;
    // A result outside qint32 sets only the free fields to "n" and -1; totalText keeps the total
    // read.
    if (free < std::numeric_limits<qint32>::min() || free > std::numeric_limits<qint32>::max()) {
        freeText = QStringLiteral("n");
        freeNumber = -1;
        return;
    }
    freeNumber = qint32(free);
    freeText = QString::number(free);
}

void SlotsOpenRule(TXiRCBot& bot, const QString& line)
{
    const qsizetype stars = line.indexOf(QLatin1String(" ** "));
    // The values follow " ** " when present; otherwise the first three characters are dropped.
    // Example: "** 2 of 3 slots open, queue: 1/20" has no " ** " (no blank before it), so the cut
    // is "2 of 3 slots open, queue: 1/20".
    QString cut = stars >= 0 ? line.mid(stars + 4) : line.mid(3);
    if (cut.startsWith(QLatin1Char(' '))) cut.remove(0, 1);
    TokenReader reader(cut);
    bot.FreeSlotsText = reader.GetNextToken();
    qint32 free = 0;
    // Here the first number is the free count itself: "2" gives FreeSlots 2. The pair rule, by
    // contrast, derives free from in-use and total.
    if (ParseInt32(bot.FreeSlotsText, free)) {
        bot.FreeSlots = free;
    } else {
        bot.FreeSlotsText = QStringLiteral("n");
        bot.FreeSlots = -1;
    }
    reader.GetNextToken(); // "of"
    // The total is kept as text only; no number field is set from it.
    bot.TotalSlotsText = reader.GetNextToken();
    const QLatin1String queuePhrase(", queue: ");
    const qsizetype queue = cut.indexOf(queuePhrase);
    // Without ", queue: " the queue fields keep their earlier values. With it, "1/20" gives
    // FreeQueue 19.
    if (queue >= 0) {
        TokenReader queueReader(cut.mid(queue + queuePhrase.size()));
        PairRule(queueReader.GetNextToken(), QLatin1Char(','), bot.FreeQueueText, bot.TotalQueueText,
                 bot.FreeQueue);
    }
}

void SpeedRule(TXiRCBot& bot, const QString& cut, const Row& row)
{
    TokenReader reader(cut);
    // For "12.5kb/s, record: 99kb/s" with strip ',', the current speed text is "12.5kb/s".
    bot.CurrentSpeedText = WithoutTrailing(reader.GetNextToken(), row.strip);
    bot.CurrentSpeed = GetExactSpeed(bot.CurrentSpeedText);
    const QString rest = reader.Buffer();
    // The record phrase is searched for in the reader's remaining buffer; when it is absent, the
    // record fields keep their earlier values.
    const qsizetype record = rest.indexOf(row.follow);
    if (record < 0) return;
    reader.SetBuffer(rest.mid(record + row.follow.size()));
    bot.RecordSpeedText = WithoutTrailing(reader.GetNextToken(), row.followStrip);
    bot.RecordSpeed = GetExactSpeed(bot.RecordSpeedText);
}

void RequestRule(TXiRCBot& bot, const QString& cut, const Row& row)
{
    TokenReader reader(cut);
    QString command = reader.GetNextToken();
    // After "/dccallow" the next two tokens are skipped, and the token after them is taken as the
    // command.
    if (row.dccAllow && command == QLatin1String("/dccallow")) {
        bot.NeedsDccAllow = true;
        reader.GetNextToken();
        reader.GetNextToken();
        command = reader.GetNextToken();
    }
    // For "\"/msg bot xdcc send #x\"" the quote strip turns "\"/msg" into "/msg", and ByMsg then
    // sets RequestByCtcp to false.
    if (!row.strip.isNull() && command.startsWith(row.strip)) command.remove(0, 1);
    if (row.test == RequestTest::ByMsg)
        bot.RequestByCtcp = command != QLatin1String("/msg");
    else if (row.test == RequestTest::ByCtcp)
        bot.RequestByCtcp = command == QLatin1String("/ctcp");
    reader.GetNextToken(); // the bot's nick
    const QString rest = reader.GetRemainingTokens();
    // The line was lower-cased in HandleBot, so indexes in the lowered copy match rest. For "xdcc
    // send #x\"" the " #" sits at 9, which gives "xdcc send"; without " #" the command falls back
    // to "xdcc send".
    const qsizetype hash = rest.toLower().indexOf(QLatin1String(" #"));
    bot.RequestCommand = hash >= 0 ? rest.left(hash) : QStringLiteral("xdcc send");
}

// Both pairs read "in use/total". The queue phrase is searched for in the caller's lowerText, not
// in the cut, so it may lie before or after the cut point.
void PairsRule(TXiRCBot& bot, const QString& cut, const Row& row, const QString& lowerText)
{
    TokenReader reader(cut);
    PairRule(reader.GetNextToken(), row.strip, bot.FreeSlotsText, bot.TotalSlotsText, bot.FreeSlots);
    const qsizetype queue = lowerText.indexOf(row.follow);
    if (queue < 0) return;
    TokenReader queueReader(lowerText.mid(queue + row.follow.size()));
    PairRule(queueReader.GetNextToken(), row.followStrip, bot.FreeQueueText, bot.TotalQueueText,
             bot.FreeQueue);
}

QString Cut(const QString& line, const Row& row)
{
    if (row.cut != kCutToPhrase) return line.mid(row.cut);
    // The row was chosen because the line contains its phrase, so indexOf never yields -1 here.
    return line.mid(line.indexOf(row.phrase) + row.phrase.size());
}

} // namespace

// jobs may be null, in which case no refresh is queued.
BotAdvertisements::BotAdvertisements(TxIrcOffers& offers, TDXQueue* jobs, Clock now)
    : m_offers(offers), m_jobs(jobs), m_now(std::move(now))
{}

qint64 BotAdvertisements::Now() const
{
    // A given clock supplies the time; an empty one falls back to the system clock in
    // milliseconds.
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

bool BotAdvertisements::HandleBot(TxIrcNetwork& network, const QString& text, bool inChannel,
                                  const QString& lowerText, const QString& nick, const QString& target)
{
    try {
        std::shared_ptr<TxIrcChannel> channel;
        // A channel line uses the channel named by target. A private line is pinned to the
        // network's first channel, which is where a new bot gets added.
        if (inChannel) {
            channel = network.Channels.Find(target);
        } else if (network.Channels.Count() > 0) {
            channel = network.Channels.Object(0);
        }
        if (!channel) return false;
        // Lines of file-server triggers are turned away before any table test.
        if (lowerText.contains(QLatin1String("file server online")) &&
            lowerText.contains(QLatin1String("trigger")))
            return false;

        // The tests run on text lowered here, not on lowerText, which only the pair rule reads.
        const QString line = text.toLower();
        const Row* row = nullptr;
        const bool slotsOpen = SlotsOpenRow(line);
        // Pack-info hints are checked first. They only flag a bot already known and never create
        // one.
        if (PackInfoRow(line)) {
            // Noted for a bot we know; the line itself stays no advertisement.
            if (const auto known = m_offers.FindBot(nick)) known->OffersPackInfo = true;
            return false;
        }
        if (!slotsOpen) {
            for (const Row& candidate : Rows()) {
                if (line.contains(candidate.phrase) &&
                    (candidate.second.isEmpty() || line.contains(candidate.second))) {
                    row = &candidate;
                    break;
                }
            }
            if (!row) return false;
        }

        std::shared_ptr<TXiRCBot> bot = m_offers.FindBot(nick);
        if (!bot) bot = m_offers.AddBot(nick, channel, network.weak_from_this().lock());
        // A line taken as an advertisement still counts as handled when no bot could be had.
        if (!bot) return true;
        bot->MarkSeen(Now());

        bool resetScore = true;
        if (slotsOpen) {
            SlotsOpenRule(*bot, line);
        } else {
            const QString cut = Cut(line, *row);
            switch (row->rule) {
            case Rule::Speed:
                SpeedRule(*bot, cut, *row);
                break;
            case Rule::Request:
                RequestRule(*bot, cut, *row);
                break;
            case Rule::Pairs:
                PairsRule(*bot, cut, *row, lowerText);
                break;
            case Rule::SlotsOpen:
                break;
            }
            resetScore = row->resetScore;
        }
        // The slots-open form keeps resetScore at true, so it always zeroes the Score.
        if (resetScore) bot->Score = 0;
        if (m_jobs) m_jobs->AddToQueue(nullptr, TDXQueue::RefreshAll);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quillon
