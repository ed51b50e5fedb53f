/*
 * Stores entered lines, dropping the oldest past kMaxLines, and walks a position through them for
 * Up and Down.
 */
#include "irc/inputhistory.h"

namespace quillon {

void InputHistory::Add(const QString& line)
{
    m_lines.append(line);
    if (m_lines.size() > kMaxLines) m_lines.removeFirst();
    m_position = int(m_lines.size());
}

std::optional<QString> InputHistory::Move(int step)
{
    const int count = int(m_lines.size());
    m_position += step;
    // Clamped at 0, so Up on the first line shows that line again.
    if (m_position < 0) m_position = 0;
    if (m_position > count) {
        m_position = count;
        return std::nullopt;
    }
    if (m_position == count) return QString();
    return m_lines[m_position];
}

} // namespace quillon
