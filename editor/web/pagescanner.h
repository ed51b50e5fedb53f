#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillon::veldtan {

// Walks a web page's text as the editor reads pages: tags run from "<" to
// the next ">" outside double quotes, comments are passed over, and the text
// between tags comes out trimmed. Only anchor tags are split into tokens (at
// blanks outside double quotes, quotes removed, the name before "=" in lower
// case, character references decoded), since every rule looks at anchors
// alone; other tags cost no allocation. Linear in the text, also for a quote
// that never closes (the rest of the page is then one unfinished tag, passed
// over).
class PageScanner
{
public:
    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        // An anchor tag's tokens after its element name, valid during the
        // call only; false stops the walk.
        virtual bool Anchor(const QList<QStringView>& tokens) = 0;
        // A non-empty piece of text between tags, trimmed; false stops the walk.
        virtual bool Text(QStringView text) = 0;
    };

    static void Scan(QStringView page, Visitor& visitor);

    // One tag's body (between "<" and ">") split into its tokens, element name first.
    static QStringList Tokens(QStringView body);

private:
    // Splits into `storage` (its strings reused from tag to tag, so a page of
    // many anchors allocates little) and points `tokens` at them.
    static void SplitTokens(QStringView body, QStringList& storage, QList<QStringView>& tokens);
};

} // namespace quillon::veldtan
