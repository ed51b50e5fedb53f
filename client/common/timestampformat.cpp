/*
 * Translates the stored time-stamp pattern into a Qt date-time format in one left-to-right pass.
 * Quoted text and non-letters go to a Translation as literal text, which gathers runs and quotes
 * them for Qt only when they hold a letter or an apostrophe. Recognised letter runs become Qt
 * fields. Each field flushes pending literal text first, so the output keeps the input's order.
 * lastToken carries the previous letter token, so that m after h is read as minutes.
 */
#include "common/timestampformat.h"

namespace quillon {

namespace {

bool IsAsciiLetter(QChar c)
{
    // ASCII only, so accented letters are passed on as literal text; isLetter holds for them, so
    // they get quoted later.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool StartsWithAt(const QString& text, qsizetype at, QLatin1StringView word)
{
    // Compares without regard to case, so "AM/PM" and "am/pm" both match.
    return QStringView(text).mid(at).startsWith(word, Qt::CaseInsensitive);
}

class Translation
{
public:
    // Plain text for the output, quoted when Qt would take any of it as a field.
    void Literal(QStringView text) { m_literal.append(text); }

    void Field(const QString& qtField)
    {
        // Pending literal text is written first, so it stays before the field.
        FlushLiteral();
        m_out.append(qtField);
    }

    QString Result()
    {
        FlushLiteral();
        return m_out;
    }

private:
    void FlushLiteral()
    {
        if (m_literal.isEmpty()) return;
        bool quote = false;
        for (const QChar c : m_literal)
            quote = quote || c.isLetter() || c == QLatin1Char('\'');
        if (quote) {
            // Inside Qt quotes an apostrophe is written twice, so "o'c" becomes "'o''c'".
            m_literal.replace(QLatin1Char('\''), QStringLiteral("''"));
            m_out.append(QLatin1Char('\'') + m_literal + QLatin1Char('\''));
        } else {
            m_out.append(m_literal);
        }
        m_literal.clear();
    }

    QString m_out;
    QString m_literal;
};

} // namespace

QString TimestampFormatToQt(const QString& stored, const QLocale& locale)
{
    Translation out;
    // Zero before any letter, so an m at the very start is always a month.
    char16_t lastToken = 0;
    for (qsizetype i = 0; i < stored.size();) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote runs to the end.
            qsizetype close = stored.indexOf(c, i + 1);
            if (close < 0) close = stored.size();
            out.Literal(QStringView(stored).mid(i + 1, close - i - 1));
            // close + 1 skips the closing quote. With no closing quote it is size + 1, which also
            // ends the loop.
            i = close + 1;
            continue;
        }
        if (!IsAsciiLetter(c)) {
            out.Literal(QStringView(&c, 1));
            ++i;
            continue;
        }
        char16_t token = c.toUpper().unicode();
        // An m run right after an h token is minutes, so "hh:mm" gives Qt "hh:mm". Non-letters
        // between do not reset lastToken, while "dd/mm" stays a month.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;

        if (token == 'A') {
            // Qt's am/pm fields are "ap" (lower case), "AP" (upper) and "Ap" (the locale's own).
            const QString marker = c.isLower() ? QStringLiteral("ap") : QStringLiteral("AP");
            if (StartsWithAt(stored, i, QLatin1StringView("am/pm"))) {
                out.Field(marker);
                i += 5;
            } else if (StartsWithAt(stored, i, QLatin1StringView("a/p"))) {
                out.Field(marker);
                i += 3;
            } else if (StartsWithAt(stored, i, QLatin1StringView("ampm"))) {
                out.Field(QStringLiteral("Ap"));
                i += 4;
            } else if (StartsWithAt(stored, i, QLatin1StringView("aaaa"))) {
                out.Field(QStringLiteral("dddd"));
                i += 4;
            } else if (StartsWithAt(stored, i, QLatin1StringView("aaa"))) {
                out.Field(QStringLiteral("ddd"));
                i += 3;
            } else {
                // An a that starts none of these words is one literal letter. So "at" gives the
                // letter a, and then t reads as the short time field.
                out.Literal(QStringView(&c, 1));
                ++i;
            }
            continue;
        }

        qsizetype count = 1;
        // A run counts the same letter in either case, so "MMmm" is one run of four.
        while (i + count < stored.size() && stored.at(i + count).toUpper() == c.toUpper())
            ++count;
        switch (token) {
        case 'Y':
            // One or two y give yy; three or more give yyyy.
            out.Field(count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            break;
        case 'M':
            // Capped at four, so "mmmmm" still gives MMMM.
            out.Field(QString(qMin<qsizetype>(count, 4), QLatin1Char('M')));
            break;
        case 'D':
            // Up to four d map directly. Five give the locale's short date pattern and six or more
            // its long one, inserted as Qt format text.
            if (count <= 4)
                out.Field(QString(count, QLatin1Char('d')));
            else
                out.Field(locale.dateFormat(count == 5 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case 'H':
            // Any run longer than one becomes the two-digit form, so "hhh" gives hh.
            out.Field(count == 1 ? QStringLiteral("h") : QStringLiteral("hh"));
            break;
        case 'N':
            out.Field(count == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
            break;
        case 'S':
            out.Field(count == 1 ? QStringLiteral("s") : QStringLiteral("ss"));
            break;
        case 'Z':
            // Two or more z give zzz, which is three-digit milliseconds.
            out.Field(count == 1 ? QStringLiteral("z") : QStringLiteral("zzz"));
            break;
        case 'T':
            out.Field(locale.timeFormat(count == 1 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case 'C':
            // The whole run is one field, so "cc" gives a single short date, a space and the long
            // time.
            out.Field(locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                      locale.timeFormat(QLocale::LongFormat));
            break;
        default:
            // Not a field: the letters as written.
            out.Literal(QStringView(stored).mid(i, count));
            break;
        }
        i += count;
    }
    return out.Result();
}

} // namespace quillon
