#pragma once

#include <QList>
#include <QString>

namespace quillon {

// Matches a whole text against a mask in which "*" stands for any run of
// characters (none too) and "?" for exactly one; every other character stands
// for itself, compared without regard to case. One pass over the text that
// goes back only to just after the last "*": at worst the product of the two
// lengths, never the blow-up of trial-and-error matching, whatever the mask.
bool WildcardMatch(const QString& mask, const QString& text);

// The same over texts folded once beforehand (FoldForWildcard), for one text
// tried against many masks.
QList<uint> FoldForWildcard(const QString& text);
bool WildcardMatchFolded(const QList<uint>& mask, const QList<uint>& text);

} // namespace quillon
