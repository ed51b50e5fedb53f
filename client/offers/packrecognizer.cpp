#include "offers/packrecognizer.h"

#include <vector>

namespace quillon {

namespace {

// The capture groups of pack number, size text and description per pattern.
struct Groups
{
    int number;
    int size;
    int description;
};

constexpr Groups GroupsOf(int index)
{
    if (index == 14 || index == 15) // patterns 15 and 16: description before size
        return {1, 3, 2};
    if (index == 16) // pattern 17: group 2 is the gets count
        return {1, 3, 4};
    return {1, 2, 3};
}

bool IsPatternSpace(QChar c)
{
    // A superset of what \s can match, so the shortcut never refuses a line
    // the expression would take.
    return c.isSpace() || c.unicode() < 0x20;
}

// \d without Unicode properties: ASCII digits only.
bool IsDigitAt(const QString& text, qsizetype i)
{
    return i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9';
}

bool IsAt(const QString& text, qsizetype i, char16_t c)
{
    return i < text.size() && text.at(i).unicode() == c;
}

qsizetype Skip(const QString& text, qsizetype i, char16_t c)
{
    while (IsAt(text, i, c))
        ++i;
    return i;
}

// Whether "  :" occurs: a search for the colon (vectorised) and a look back.
bool HasTwoBlanksAndColon(const QString& text)
{
    for (qsizetype at = text.indexOf(QLatin1Char(':'), 2); at >= 0;
         at = text.indexOf(QLatin1Char(':'), at + 1)) {
        if (text.at(at - 1) == QLatin1Char(' ') && text.at(at - 2) == QLatin1Char(' ')) return true;
    }
    return false;
}

// The fixed start every anchored pattern needs before its first group can
// match: a necessary condition, cheap to test, so a line failing it cannot
// match the pattern. Index 6 (pattern 7) is not anchored and needs "  :".
bool CanMatch(int index, const QString& text)
{
    switch (index) {
    case 0: { // [*]*[#.]\d
        const qsizetype i = Skip(text, 0, u'*');
        return (IsAt(text, i, u'#') || IsAt(text, i, u'.')) && IsDigitAt(text, i + 1);
    }
    case 1: { // [«]*[\s]*\[[#]*\d
        qsizetype i = Skip(text, 0, 0x00AB);
        while (i < text.size() && IsPatternSpace(text.at(i)))
            ++i;
        return IsAt(text, i, u'[') && IsDigitAt(text, Skip(text, i + 1, u'#'));
    }
    case 2: // % #\d
        return IsAt(text, 0, u'%') && IsAt(text, 1, u' ') && IsAt(text, 2, u'#') && IsDigitAt(text, 3);
    case 3:
    case 5:
    case 9:
    case 10:
    case 11:
    case 13: // #\d
        return IsAt(text, 0, u'#') && IsDigitAt(text, 1);
    case 4:
    case 15: // \[#\d
        return IsAt(text, 0, u'[') && IsAt(text, 1, u'#') && IsDigitAt(text, 2);
    case 6:
        return HasTwoBlanksAndColon(text);
    case 7:
    case 14: // \(#\d
        return IsAt(text, 0, u'(') && IsAt(text, 1, u'#') && IsDigitAt(text, 2);
    case 8: // \[[#]*\d
        return IsAt(text, 0, u'[') && IsDigitAt(text, Skip(text, 1, u'#'));
    case 12: // «#\d
        return IsAt(text, 0, 0x00AB) && IsAt(text, 1, u'#') && IsDigitAt(text, 2);
    case 16: // \(\d
        return IsAt(text, 0, u'(') && IsDigitAt(text, 1);
    default:
        return true;
    }
}

// The patterns, in order of trial, that a line can match by its first
// character alone; the seventh (any first character) is in every list.
const std::vector<int>& Candidates(const QString& text)
{
    static const std::vector<int> hash{0, 3, 5, 6, 9, 10, 11, 13};
    static const std::vector<int> starOrDot{0, 6};
    static const std::vector<int> percent{2, 6};
    static const std::vector<int> bracket{1, 4, 6, 8, 15};
    static const std::vector<int> parenthesis{6, 7, 14, 16};
    static const std::vector<int> guillemet{1, 6, 12};
    static const std::vector<int> space{1, 6};
    static const std::vector<int> other{6};
    if (text.isEmpty()) return other;
    const QChar first = text.at(0);
    switch (first.unicode()) {
    case '#':
        return hash;
    case '*':
    case '.':
        return starOrDot;
    case '%':
        return percent;
    case '[':
        return bracket;
    case '(':
        return parenthesis;
    case 0x00AB:
        return guillemet;
    default:
        return IsPatternSpace(first) ? space : other;
    }
}

} // namespace

const std::array<QString, PackRecognizer::PatternCount>& PackRecognizer::PackPatterns()
{
    // Spacing is significant; « and » are U+00AB and U+00BB.
    static const std::array<QString, PatternCount> patterns{
        QStringLiteral(u"^(?i)[*]*[#.](\\d+)[\\s]* \\d+x \\[[\\s]*(\\S+)\\] *\\s(.*)"),
        QStringLiteral(u"^(?i)[\u00AB]*[\\s]*\\[[#]*(\\d+)\\] \\(\\d+x\\|[\\s]*(.*)\\) - (.*)"),
        QStringLiteral(u"^(?i)% #(\\d+) \\([\\s]*(.*):  .*\\) (.*)"),
        QStringLiteral(u"^(?i)#(\\d+) \u00AB(.*)\u00BB *\\s(.*) - \\(\\d+ gets\\)"),
        QStringLiteral(u"^(?i)\\[#(\\d+)\\] \\[[_]*(.*)\\] - (.*) \\[.* Gets\\]"),
        QStringLiteral(u"^(?i)#(\\d+) -- \\[(.*)\\] -- (.*)"),
        QStringLiteral(u".: .*  :. [\\|] (\\d+)   \\| \\[(.+)\\] \\| (.*)"),
        QStringLiteral(u"^(?i)\\(#(\\d+)\\) \\((.*)\\)  (.*)  \\(.* Gets\\)"),
        QStringLiteral(u"^(?i)\\[[#]*(\\d+)\\] \\(\\d+x\\|(.*)\\) - (.*)"),
        QStringLiteral(u"^(?i)#(\\d+) \\[\\d+x\\] \u00AB(.*)\u00BB (.*)"),
        QStringLiteral(u"^(?i)#(\\d+) \\((.*)\\) (.*) - \\(\\d+x\\)"),
        QStringLiteral(u"^(?i)#(\\d+) <(.*)> (.*)"),
        QStringLiteral(u"^(?i)\u00AB#(\\d+)\u00BB \u00AB(.*)\u00BB - (.*) -[\\s+]*\\[.* Gets\u00BB"),
        QStringLiteral(u"^(?i)#(\\d+) \\[\\d+/(.*)\\] (.*)"),
        QStringLiteral(u"^(?i)\\(#(\\d+)\\) - (.*) - (.*) \\(.* gets\\)"),
        QStringLiteral(u"^(?i)\\[#(\\d+)\\] (.*) \\((.*), .* Gets\\)"),
        QStringLiteral(u"^(?i)\\((\\d+)\\) \\[[\\s+]*(\\d+)x\\] - (.*) - (.*)"),
    };
    return patterns;
}

PackRecognizer::PackRecognizer()
{
    const auto& texts = PackPatterns();
    for (int i = 0; i < PatternCount; ++i) {
        m_patterns[size_t(i)].setPattern(texts[size_t(i)]);
        m_patterns[size_t(i)].optimize();
    }
}

std::optional<PackAnnouncement> PackRecognizer::TryPattern(int index, const QString& text, bool checked) const
{
    // A line checked once for valid UTF-16 need not be checked again by every
    // expression tried on it.
    const QRegularExpressionMatch match = m_patterns[size_t(index)].match(
        text, 0, QRegularExpression::NormalMatch,
        checked ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption);
    if (!match.hasMatch()) return std::nullopt;
    const Groups groups = GroupsOf(index);
    return PackAnnouncement{match.captured(groups.number), match.captured(groups.size),
                            match.captured(groups.description), index + 1};
}

std::optional<PackAnnouncement> PackRecognizer::Match(const QString& text) const
{
    int checked = -1; // not yet known
    for (const int i : Candidates(text)) {
        if (!CanMatch(i, text)) continue;
        if (checked < 0) checked = QStringView(text).isValidUtf16() ? 1 : 0;
        if (auto found = TryPattern(i, text, checked == 1)) return found;
    }
    return std::nullopt;
}

std::optional<PackAnnouncement> PackRecognizer::MatchExhaustive(const QString& text) const
{
    for (int i = 0; i < PatternCount; ++i) {
        if (auto found = TryPattern(i, text, false)) return found;
    }
    return std::nullopt;
}

} // namespace quillon
