#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// The mIRC text codes the engine writes into its message lines, and their
// removal for plain output (the headless console).

inline constexpr char16_t IrcBold = 0x02;
inline constexpr char16_t IrcColour = 0x03;
// Colour as hexadecimal RGB, sent by some clients; shown without its colour.
inline constexpr char16_t IrcHexColour = 0x04;
inline constexpr char16_t IrcReset = 0x0F;
inline constexpr char16_t IrcReverse = 0x16;
inline constexpr char16_t IrcItalic = 0x1D;
inline constexpr char16_t IrcUnderline = 0x1F;

// A colour code (byte 3 or byte 4) read from its code byte: the numbers
// after it, -1 where absent, and where the text after the code begins.
struct IrcColourCode
{
    int foreground = -1;
    int background = -1;
    qsizetype end = 0;
};

// Byte 3 at `at`: up to two decimal digits, then a comma and up to two more,
// but the comma only between a foreground and a background digit ("\x03" "4,x"
// leaves ",x" as text).
IrcColourCode ReadIrcColourCode(const QString& text, qsizetype at);

// Byte 4 at `at`: the same shape with up to six hexadecimal digits each side.
// The numbers are the RGB values.
IrcColourCode ReadIrcHexColourCode(const QString& text, qsizetype at);

// The decimal number padded on the left with zeros to the width (3, 4 or 5 in
// the counters); a wider number is left as it is. A minus sign stays in front.
QString PadNumber(qint64 n, int width);

// True for one or more ASCII digits and nothing else: numbers in IRC lines
// (pack numbers, DCC ports, addresses and sizes) are written so.
bool IsAllDigits(QStringView text);

// Byte 3, the colour number, the text, byte 3.
QString Col(int colour, const QString& text);

// Byte 2 around the text.
QString Bold(const QString& text);

// The text without bold, colour (byte 3 with up to two digits and an optional
// comma and up to two background digits), reset, reverse, italic and underline codes.
QString StripIrcCodes(const QString& text);

// True when the text holds CR, LF or NUL: sent as one IRC line it would end
// early and let the rest be read as further commands.
bool BreaksIrcLine(const QString& text);

} // namespace quillon
