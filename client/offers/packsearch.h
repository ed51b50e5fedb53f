#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

struct TXiRCPack;

// What a search looks at: the bot's nick, the pack's description, the bot's
// network's name or its channel's name.
enum class SearchField { Bot = 1, Description = 2, Network = 3, Channel = 4 };
// Normal: every word must occur; regular expression: the expression must
// find a match anywhere in the field.
enum class SearchMode { Normal = 1, RegularExpression = 2 };

// The outcome of one run: the matching packs in the order they were given,
// and whether the run went over every pack. A run stopped early keeps what it
// found and says why in message.
struct SearchResult
{
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    bool complete = true;
    QString message;
};

// The last search, program-wide and in memory: the query, what it searches
// and how, whether offline bots count, the auto-refresh flag and the search
// history shared by the toolbar and the dialog. A run works on a snapshot of
// the packs (the shared pointers the database hands out under its lock), so a
// batch that frees packs meanwhile cannot pull rows from under it; it reads
// fields that belong to the main thread, so it runs there. Case never
// matters in either mode.
class PackSearch
{
public:
    // A run that takes longer than this stops with TooLongMessage.
    static constexpr qint64 DefaultTimeLimitMs = 5000;
    // How many packs a run looks at between two looks at the clock.
    static constexpr int ClockEvery = 16;

    static QString TooLongMessage();
    static QString NoMatchMessage();

    PackSearch();

    // Blanks separate words; a phrase in double quotes is one word with its
    // blanks; an unbalanced quote keeps the rest of the query as one word.
    static QStringList SplitQuery(const QString& query);

    // The dialog's "Search": an empty text changes nothing (false, no error).
    // An expression that does not compile is refused with the compiler's
    // reason and the previous search stays. Otherwise the text becomes the
    // last search.
    bool Apply(const QString& text, SearchField field, SearchMode mode, bool includeOffline, bool autoRefresh,
               QString* error = nullptr);
    // "Search on" a bot, channel or network: that one name (blanks included)
    // as a normal search, offline bots included, auto-refresh on.
    void SearchOn(const QString& name, SearchField field);

    QString Text() const { return m_text; }
    // The search text lower-cased.
    QString Query() const { return m_query; }
    SearchField Field() const { return m_field; }
    SearchMode Mode() const { return m_mode; }
    bool IncludeOffline() const { return m_includeOffline; }
    QStringList Words() const { return m_words; }
    bool AutoRefresh() const { return m_autoRefresh; }
    // Cleared when the user closes the results window.
    void SetAutoRefresh(bool on) { m_autoRefresh = on; }
    // The field last chosen in the dialog; Description before any choice.
    SearchField DialogField() const { return m_dialogField; }

    // Newest first. Adding moves an entry equal but for case to the top (the
    // new spelling wins); blank texts are not kept.
    QStringList History() const { return m_history; }
    void AddToHistory(const QString& text);
    void ClearHistory() { m_history.clear(); }

    // The pack is a result: its field matches and its bot is Online unless
    // offline bots are included. A freed pack or one without a bot never is.
    bool Matches(const TXiRCPack& pack) const;
    // Every pack of the snapshot that matches, in its order.
    SearchResult Run(const std::vector<std::shared_ptr<TXiRCPack>>& packs) const;
    // The packet list's "Search on" → "Network": packs whose network name
    // begins with the name (case ignored), offline bots included.
    SearchResult RunNetworkPrefix(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                                  const QString& network) const;

    void SetTimeLimitMs(qint64 limitMs) { m_timeLimitMs = limitMs; }
    // Milliseconds from any fixed point; the default is a monotonic clock.
    void SetClock(std::function<qint64()> clock);

private:
    void SetWords(const QStringList& words);
    bool FieldMatches(const QString& text) const;
    SearchResult RunWhere(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                          const std::function<bool(const TXiRCPack&)>& matches) const;

    QString m_text;
    QString m_query;
    SearchField m_field = SearchField::Description;
    SearchMode m_mode = SearchMode::Normal;
    bool m_includeOffline = false;
    bool m_autoRefresh = false;
    SearchField m_dialogField = SearchField::Description;
    QStringList m_words;
    // The words case-folded once, for the comparison with each field.
    QStringList m_foldedWords;
    QRegularExpression m_expression;
    QStringList m_history;
    qint64 m_timeLimitMs = DefaultTimeLimitMs;
    std::function<qint64()> m_clock;
};

// The field's text of the pack; empty when the bot, its network or its
// channel has gone.
QString SearchFieldText(const TXiRCPack& pack, SearchField field);

} // namespace quillon
