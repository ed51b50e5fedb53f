/*
 * Holds the program's last pack search and runs it over a snapshot of packs. Apply or SearchOn
 * store the query with its words split and case-folded once, and in expression mode a compiled
 * case-insensitive expression. Matches checks that the pack is alive and its bot online, then
 * FieldMatches tests either the expression or every folded word against one field's text. RunWhere
 * walks the snapshot in order with any predicate, looks at the injected clock every ClockEvery
 * packs and returns what it has found once the time limit is passed.
 */
#include "offers/packsearch.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QElapsedTimer>

namespace quillon {

namespace {

// Case folding of one UTF-16 unit, as a case-insensitive QString compare
// does it, with ASCII (nearly every pack description) done without a table.
inline char16_t Fold(char16_t unit)
{
    // ASCII letters fold by adding 32: 'A' (0x41) becomes 'a' (0x61). Other units go to Qt's
    // single-unit case folding.
    if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    return QChar::toCaseFolded(unit);
}

QString Folded(const QString& word)
{
    QString folded = word;
    for (QChar& c : folded)
        c = QChar(Fold(c.unicode()));
    return folded;
}

// Whether the folded word occurs in the text, case ignored, without copying
// or folding the text as a whole: a run looks at a million descriptions.
bool ContainsFolded(QStringView text, QStringView word)
{
    const qsizetype length = word.size();
    // An empty word occurs everywhere, so it never rejects a pack.
    if (length == 0) return true;
    const char16_t* t = text.utf16();
    const char16_t* w = word.utf16();
    const char16_t first = w[0];
    // The one other ASCII spelling of the first unit; the rest of ASCII can
    // be passed over without folding.
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    // When the word is longer than the text, last is negative and the loop never runs, so the
    // result is false.
    const qsizetype last = text.size() - length;
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t c = t[i];
        // Non-ASCII units are still folded before they are passed over, because such a unit may
        // fold to the first unit.
        if (c != first && c != firstUpper && (c < 0x80 || Fold(c) != first)) continue;
        qsizetype j = 1;
        // t[i + j] stays inside the text because i never exceeds text.size() - length.
        while (j < length && Fold(t[i + j]) == w[j])
            ++j;
        if (j == length) return true;
    }
    return false;
}

} // namespace

QString SearchFieldText(const TXiRCPack& pack, SearchField field)
{
    const TXiRCBot* bot = pack.Bot.get();
    if (!bot) return QString();
    switch (field) {
    case SearchField::Bot:
        return bot->Nick;
    case SearchField::Description:
        return pack.Description;
    case SearchField::Network: {
        const auto network = bot->Network.lock();
        return network ? network->Name : QString();
    }
    case SearchField::Channel: {
        const auto channel = bot->Channel.lock();
        return channel ? channel->Name : QString();
    }
    }
    return QString();
}

QString PackSearch::TooLongMessage()
{
    return QStringLiteral("The search took too long and was stopped; the packs found so far are listed. "
                          "Try a simpler search.");
}

QString PackSearch::NoMatchMessage()
{
    return QStringLiteral("No packs found.");
}

PackSearch::PackSearch()
{
    // With no clock given, SetClock installs the monotonic default, so m_clock is never empty when
    // RunWhere calls it.
    SetClock(nullptr);
}

void PackSearch::SetClock(std::function<qint64()> clock)
{
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    // The lambda shares ownership of the timer, so the timer lives as long as the stored function
    // and any copies of it.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
}

// Example: foo "a b" c gives foo, "a b" and c. A quote inside a word does not split it: ab"c d"
// gives the one word "abc d".
QStringList PackSearch::SplitQuery(const QString& query)
{
    QStringList words;
    QString word;
    bool inQuotes = false;
    for (const QChar c : query) {
        if (c == QLatin1Char(' ')) {
            if (inQuotes) {
                word += c;
            } else if (!word.isEmpty()) {
                words << word;
                word.clear();
            }
        } else if (c == QLatin1Char('"')) {
            if (!inQuotes) {
                inQuotes = true;
            } else if (!word.isEmpty()) {
                // An empty phrase ("") leaves the quote open.
                words << word;
                word.clear();
                inQuotes = false;
            }
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

bool PackSearch::Apply(const QString& text, SearchField field, SearchMode mode, bool includeOffline,
                       bool autoRefresh, QString* error)
{
    if (error) error->clear();
    if (text.isEmpty()) return false;
    QRegularExpression expression;
    if (mode == SearchMode::RegularExpression) {
        // Compiled from the text as typed: lower-casing it would turn \S \D \W
        // \B into their opposites. The option makes case not matter instead.
        expression = QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            if (error) {
                *error = QStringLiteral("Invalid regular expression at position %1: %2")
                             .arg(expression.patternErrorOffset())
                             .arg(expression.errorString());
            }
            return false;
        }
        expression.optimize();
    }
    // Nothing is stored until the expression has compiled, which is what leaves the previous
    // search intact after a refusal.
    m_text = text;
    m_query = text.toLower();
    m_field = field;
    // SearchOn does not set this field, so it keeps the last field chosen in the dialog.
    m_dialogField = field;
    m_mode = mode;
    m_includeOffline = includeOffline;
    m_autoRefresh = autoRefresh;
    SetWords(SplitQuery(m_query));
    // In normal mode this stores a default-constructed expression, which FieldMatches never
    // consults.
    m_expression = expression;
    return true;
}

void PackSearch::SearchOn(const QString& name, SearchField field)
{
    m_text = name;
    m_query = name.toLower();
    m_field = field;
    m_mode = SearchMode::Normal;
    // The whole name is one word, so its blanks must occur in the field as they are.
    SetWords(QStringList{m_query});
    m_includeOffline = true;
    m_autoRefresh = true;
    m_expression = QRegularExpression();
}

void PackSearch::AddToHistory(const QString& text)
{
    if (text.trimmed().isEmpty()) return;
    // Any entry equal to the text but for case is removed before the prepend, so each text appears
    // once with the newest spelling first.
    m_history.removeIf(
        [&text](const QString& entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
    m_history.prepend(text);
}

void PackSearch::SetWords(const QStringList& words)
{
    m_words = words;
    m_foldedWords.clear();
    for (const QString& word : words)
        m_foldedWords << Folded(word);
}

bool PackSearch::FieldMatches(const QString& text) const
{
    if (m_mode == SearchMode::RegularExpression) return m_expression.match(text).hasMatch();
    for (const QString& word : m_foldedWords) {
        if (!ContainsFolded(text, word)) return false;
    }
    return true;
}

bool PackSearch::Matches(const TXiRCPack& pack) const
{
    if (!pack.Alive() || !pack.Bot) return false;
    if (!m_includeOffline && !pack.Bot->Online.load()) return false;
    // The common fields without a copy of their text.
    if (m_field == SearchField::Description) return FieldMatches(pack.Description);
    if (m_field == SearchField::Bot) return FieldMatches(pack.Bot->Nick);
    // Network and channel go through SearchFieldText, which must lock the bot's network or channel
    // to get the name.
    return FieldMatches(SearchFieldText(pack, m_field));
}

SearchResult PackSearch::Run(const std::vector<std::shared_ptr<TXiRCPack>>& packs) const
{
    return RunWhere(packs, [this](const TXiRCPack& pack) { return Matches(pack); });
}

SearchResult PackSearch::RunNetworkPrefix(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                                          const QString& network) const
{
    return RunWhere(packs, [&network](const TXiRCPack& pack) {
        if (!pack.Alive() || !pack.Bot) return false;
        // This ignores the stored query, mode and online filter; it only needs the pack to be
        // alive with a bot.
        return SearchFieldText(pack, SearchField::Network).startsWith(network, Qt::CaseInsensitive);
    });
}

SearchResult PackSearch::RunWhere(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                                  const std::function<bool(const TXiRCPack&)>& matches) const
{
    SearchResult result;
    const qint64 started = m_clock();
    // The clock is read only on every ClockEvery-th pack (the 16th, 32nd and so on). A run can
    // therefore pass the limit by up to 15 pack checks, and a snapshot of fewer than 16 packs
    // never checks it.
    int sinceClock = 0;
    for (const auto& pack : packs) {
        if (++sinceClock == ClockEvery) {
            sinceClock = 0;
            // The packs matched before the stop stay in result.packs, in snapshot order.
            if (m_clock() - started > m_timeLimitMs) {
                result.complete = false;
                result.message = TooLongMessage();
                return result;
            }
        }
        // Null entries in the snapshot are passed over.
        if (pack && matches(*pack)) result.packs.push_back(pack);
    }
    return result;
}

} // namespace quillon
