#pragma once

#include <QStringList>

#include <optional>

namespace quillon {

// The lines typed into a chat window's input line, in order, and where Up
// and Down have got to in them. The position runs from 0 to the number of
// lines; at that end the input line is empty.
class InputHistory
{
public:
    // A line entered: kept, and the position moves past the end.
    void Add(const QString& line);
    // Up (-1) or Down (+1): the text the input line shows then, or nothing
    // when Down was pressed at the end already (the input stays as it is).
    std::optional<QString> Move(int step);

    int Position() const { return m_position; }
    const QStringList& Lines() const { return m_lines; }

private:
    // More are dropped from the front: a window kept open for days stays small.
    static constexpr qsizetype kMaxLines = 500;

    QStringList m_lines;
    int m_position = 0;
};

} // namespace quillon
