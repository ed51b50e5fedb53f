#pragma once

#include <QString>

namespace quillon {

// The word readers over a text buffer, used to take IRC lines and CTCP/DCC
// texts apart. Taking a word skips leading spaces and removes the word with
// the one space after it; further spaces stay in the buffer (they matter to
// Buffer() and to text taken as a whole later) and are skipped by the next
// reader. A buffer of nothing but spaces gives those spaces as its last word.
class TokenReader
{
public:
    TokenReader() = default;
    explicit TokenReader(const QString& text);

    void SetBuffer(const QString& text);
    QString Buffer() const;

    // The next word, removed from the buffer together with one following space.
    QString GetNextToken();
    // Puts the text into the buffer and takes its first word.
    QString SetAndTake(const QString& text);
    // The rest of the buffer without leading spaces (or the spaces when there
    // is nothing else); the buffer is then empty.
    QString GetRemainingTokens();
    // Like GetNextToken, but a word that begins with a double quote runs to the
    // closing quote (blanks included) and comes back without the quotes; the
    // closing quote and one space after it are removed. An unterminated quote
    // runs to the end of the buffer.
    QString GetNextTokenSpecial();

private:
    // Index of the first non-space character, or -1 when there is none.
    qsizetype FirstNonSpace() const;
    // Takes m_buffer[from, to) as the word and drops everything up to `resume`.
    QString Take(qsizetype from, qsizetype to, qsizetype resume);

    QString m_buffer;
};

} // namespace quillon
