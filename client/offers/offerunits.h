#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// The two text-to-number readers of the offers database. Both read '.' as the
// decimal point whatever the user's locale is.

// A size text as bots write it ("700M", "1.4 GB", "350 kb", "?") in KiB, and
// the text rewritten into its short form: the number followed by its unit
// letter as written ("1.4G", "350k"), the number and "b" when there is no
// letter, "?" when there is no number. K, M, G and T (any case) scale by
// 1024; any other letter gives 0. In "1,5G" the number ends at the comma (1
// G); in "1.5,2G" at the comma too, but with the point dropped (15 G). Results
// beyond the 64-bit range are held at its maximum.
qint64 GetExactSize(QString& sizeText);

// A speed text ("12.5KB/s", "0,5", "123456cps", "n/a") in kB/s, or -1 when it
// gives none. A ',' counts as the decimal point. Texts that are not a number
// as a whole are read from their first character through the digits, ',' and
// '.' that follow; a text containing "cps" (bytes per second) is then divided
// by 1000. Unreadable texts give -1 and a trace.
double GetExactSpeed(const QString& speedText);

// A whole text as a 32-bit signed integer: an optional sign and ASCII digits,
// nothing else. False (and value untouched) otherwise, also on overflow.
bool ParseInt32(QStringView text, qint32& value);

} // namespace quillon
