/*
 * Each reader finds the first non-space with FirstNonSpace, cuts the word out with Take, and drops
 * it together with at most one following space. All state lives in the buffer, so the readers can
 * be mixed in any order.
 */
#include "common/tokenreader.h"

#include <algorithm>

namespace quillon {

TokenReader::TokenReader(const QString& text) : m_buffer(text) {}

void TokenReader::SetBuffer(const QString& text)
{
    m_buffer = text;
}

QString TokenReader::Buffer() const
{
    return m_buffer;
}

qsizetype TokenReader::FirstNonSpace() const
{
    for (qsizetype i = 0; i < m_buffer.size(); ++i) {
        if (m_buffer.at(i) != QLatin1Char(' ')) return i;
    }
    return -1;
}

QString TokenReader::Take(qsizetype from, qsizetype to, qsizetype resume)
{
    QString word = m_buffer.mid(from, to - from);
    // resume is clipped to the size. For example, "ab cd" has start 0 and space 2, gives "ab",
    // removes 3 characters and leaves "cd".
    m_buffer.remove(0, std::min(resume, m_buffer.size()));
    return word;
}

QString TokenReader::GetNextToken()
{
    const qsizetype start = FirstNonSpace();
    if (start < 0) {
        QString spaces;
        // A buffer of spaces only, such as "   ", is returned whole and leaves the buffer empty.
        spaces.swap(m_buffer);
        return spaces;
    }
    const qsizetype space = m_buffer.indexOf(QLatin1Char(' '), start);
    if (space < 0) return Take(start, m_buffer.size(), m_buffer.size());
    return Take(start, space, space + 1);
}

QString TokenReader::SetAndTake(const QString& text)
{
    m_buffer = text;
    return GetNextToken();
}

QString TokenReader::GetRemainingTokens()
{
    const qsizetype start = FirstNonSpace();
    QString rest;
    rest.swap(m_buffer);
    // start is 0 or -1 here, so rest is returned unchanged.
    return start <= 0 ? rest : rest.mid(start);
}

QString TokenReader::GetNextTokenSpecial()
{
    const qsizetype start = FirstNonSpace();
    if (start < 0 || m_buffer.at(start) != QLatin1Char('"')) return GetNextToken();
    const qsizetype close = m_buffer.indexOf(QLatin1Char('"'), start + 1);
    // For example, an unterminated "a b (quote, a, space, b) gives "a b" and empties the buffer.
    if (close < 0) return Take(start + 1, m_buffer.size(), m_buffer.size());
    qsizetype resume = close + 1;
    // For example, "a b" c (quoted a b, then c): close is 4 and resume 5 becomes 6, so the word is
    // "a b" and the buffer keeps "c".
    if (resume < m_buffer.size() && m_buffer.at(resume) == QLatin1Char(' ')) ++resume;
    return Take(start + 1, close, resume);
}

} // namespace quillon
