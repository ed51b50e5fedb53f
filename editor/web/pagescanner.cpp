/*
 * Walks a page once, splitting it into text runs between tags and tag bodies. Text runs go to the
 * visitor trimmed, comments are skipped, and only tags named "a" are split into tokens and handed
 * over as anchors. The token strings are reused from one anchor to the next, so the views given to
 * the visitor point into that storage and are valid only until the next anchor. Either callback
 * can return false to end the scan.
 */
#include "web/pagescanner.h"

#include "formats/characterreferences.h"

namespace quillon::veldtan {

namespace {

bool IsBlank(QChar c)
{
    // Every code unit up to the space counts as blank, control characters included.
    return c.unicode() <= 32;
}

bool IsAnchorName(QStringView body)
{
    qsizetype i = 0;
    while (i < body.size() && IsBlank(body[i]))
        ++i;
    // "a" must be the whole name: "a href" and "A" match, "abbr" does not, and neither does a
    // closing "/a", whose first character is "/".
    if (i >= body.size() || (body[i] != u'a' && body[i] != u'A')) return false;
    return i + 1 == body.size() || IsBlank(body[i + 1]);
}

} // namespace

void PageScanner::SplitTokens(QStringView body, QStringList& storage, QList<QStringView>& tokens)
{
    tokens.clear();
    qsizetype used = 0;
    qsizetype i = 0;
    const qsizetype n = body.size();
    while (i < n) {
        while (i < n && IsBlank(body[i]))
            ++i;
        if (i >= n) break;
        // Storage grows only when a tag has more tokens than any earlier one. resize(0) empties a
        // token but keeps its capacity for reuse.
        if (used == storage.size()) storage.append(QString());
        QString& token = storage[used++];
        token.resize(0);
        bool quoted = false;
        qsizetype runStart = i;
        for (; i < n; ++i) {
            const QChar c = body[i];
            // A quote mark is dropped and toggles quoting, so blanks inside quotes stay in the
            // token: href="a b" becomes the one token href=a b.
            if (c == u'"') {
                token.append(body.mid(runStart, i - runStart));
                runStart = i + 1;
                quoted = !quoted;
            } else if (!quoted && IsBlank(c)) {
                break;
            }
        }
        token.append(body.mid(runStart, i - runStart));
        const qsizetype equals = token.indexOf(u'=');
        // Only the name part is lowered: the text before "=", or the whole first token, which is
        // the element name. "HREF=X" becomes "href=X"; the value's case is kept, and tokens
        // without "=" after the first are left as they are.
        const qsizetype nameEnd = equals > 0 ? equals : (used == 1 ? token.size() : 0);
        for (qsizetype k = 0; k < nameEnd; ++k) {
            if (token.at(k).isUpper()) token[k] = token.at(k).toLower();
        }
        // Character references are decoded after the quotes are removed and the name is lowered.
        if (token.contains(u'&')) token = DecodeCharacterReferences(token);
    }
    // The views are made only after every token is complete, because appending to a token can move
    // its characters.
    for (qsizetype k = 0; k < used; ++k)
        tokens.append(storage.at(k));
}

QStringList PageScanner::Tokens(QStringView body)
{
    QStringList storage;
    QList<QStringView> tokens;
    SplitTokens(body, storage, tokens);
    QStringList list;
    for (const QStringView token : tokens)
        list.append(token.toString());
    return list;
}

void PageScanner::Scan(QStringView page, Visitor& visitor)
{
    const qsizetype n = page.size();
    QStringList storage;
    QList<QStringView> tokens;
    qsizetype i = 0;
    while (i < n) {
        qsizetype open = page.indexOf(u'<', i);
        if (open < 0) open = n;
        const QStringView text = page.mid(i, open - i).trimmed();
        if (!text.isEmpty() && !visitor.Text(text)) return;
        if (open >= n) return;
        // A comment is skipped up to its "-->". An unclosed comment ends the scan.
        if (open + 1 < n && page[open + 1] == u'!' && page.mid(open, 4) == u"<!--") {
            const qsizetype end = page.indexOf(u"-->", open + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        qsizetype close = open + 1;
        bool quoted = false;
        for (; close < n; ++close) {
            const QChar c = page[close];
            // A ">" inside quotes does not end the tag.
            if (c == u'"')
                quoted = !quoted;
            else if (c == u'>' && !quoted)
                break;
        }
        if (close >= n) return; // an unfinished tag: nothing after it is text
        const QStringView body = page.mid(open + 1, close - open - 1);
        i = close + 1;
        if (!IsAnchorName(body)) continue;
        SplitTokens(body, storage, tokens);
        // IsAnchorName has ensured the body holds a first token, "a", so one token is always there
        // to remove.
        tokens.removeFirst(); // the element name
        if (!visitor.Anchor(tokens)) return;
    }
}

} // namespace quillon::veldtan
