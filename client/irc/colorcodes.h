#pragma once

#include <QRegularExpression>
#include <QString>

namespace quillon {

// Removes the mIRC colour and style codes from a received text with one
// regular expression: colour with foreground and background (byte 3, one or
// two digits, a comma, one or two digits), colour with foreground, bare
// colour, plain (15), bold (2), reverse (22) and underline (31). Each
// connection thread owns one, so the expression is compiled once per thread
// and never shared between threads.
class ColorCodeStripper
{
public:
    ColorCodeStripper();

    // The text without the codes; on a failure of the expression the trace
    // "[TxThread.StripColorCodes] -> " + text and an empty text.
    QString StripColorCodes(const QString& text) const;

private:
    QRegularExpression m_regex;
};

// The scanner used for channel topics: drops the bytes 2, 15, 17, 18, 22, 29
// and 31; byte 3 together with up to two digits and, when a comma follows, the
// comma and up to two digits after it; byte 4 together with up to six
// hexadecimal digits and, when a comma follows, the comma and up to six more.
QString StripTopicCodes(const QString& text);

} // namespace quillon
