#pragma once

#include <QRegularExpression>
#include <QString>
#include <array>
#include <optional>

namespace quillon {

// One announcement line taken apart: the pack number digits (no '#'), the
// size text and the description as captured, and which pattern (1 to 17) took it.
struct PackAnnouncement
{
    QString PackNumber;
    QString SizeText;
    QString Description;
    int Pattern = 0;
};

// Recognises XDCC pack announcements: an ordered table of 17 regular
// expressions (PackPatterns), tried in order on a line without colour codes;
// the first that matches wins and its capture groups give the pack number,
// size text and description. The expressions are compiled once, when the
// object is made, and each connection thread keeps its own object. Before an
// expression runs, a test of the fixed start it needs (every pattern but the
// seventh is anchored and begins with a few known characters and a digit) and
// a substring test for the seventh skip the expressions that cannot match, so
// a plain chat line costs a few comparisons instead of 17 searches; the result
// is the same as trying all of them.
class PackRecognizer
{
public:
    static constexpr int PatternCount = 17;

    // The pattern texts in order of trial (index 0 is pattern 1).
    static const std::array<QString, PatternCount>& PackPatterns();

    PackRecognizer();
    PackRecognizer(const PackRecognizer&) = delete;
    PackRecognizer& operator=(const PackRecognizer&) = delete;

    // The announcement of the first matching pattern, or nothing.
    std::optional<PackAnnouncement> Match(const QString& text) const;
    // The same without the first-character shortcut: every pattern is tried
    // in order. Kept to check that the shortcut changes no result.
    std::optional<PackAnnouncement> MatchExhaustive(const QString& text) const;

private:
    std::optional<PackAnnouncement> TryPattern(int index, const QString& text, bool checked) const;

    std::array<QRegularExpression, PatternCount> m_patterns;
};

} // namespace quillon
