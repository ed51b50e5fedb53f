#include "common/wildcardmatch.h"

#include <QList>

namespace quillon {

namespace {

// Code points, so that "?" stands for one character also outside the BMP,
// each case-folded once.
QList<uint> Folded(const QString& text)
{
    QList<uint> folded = text.toUcs4();
    for (uint& c : folded)
        c = QChar::toCaseFolded(char32_t(c));
    return folded;
}

} // namespace

QList<uint> FoldForWildcard(const QString& text)
{
    return Folded(text);
}

bool WildcardMatch(const QString& mask, const QString& text)
{
    return WildcardMatchFolded(Folded(mask), Folded(text));
}

bool WildcardMatchFolded(const QList<uint>& m, const QList<uint>& t)
{
    qsizetype mi = 0;
    qsizetype ti = 0;
    // The last "*" seen and the text position it has taken up to: on a
    // mismatch it takes one character more and the rest of the mask starts over.
    qsizetype star = -1;
    qsizetype starText = 0;
    while (ti < t.size()) {
        if (mi < m.size() && m[mi] == uint('*')) {
            star = mi++;
            starText = ti;
        } else if (mi < m.size() && (m[mi] == uint('?') || m[mi] == t[ti])) {
            ++mi;
            ++ti;
        } else if (star >= 0) {
            mi = star + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == uint('*'))
        ++mi;
    return mi == m.size();
}

} // namespace quillon
