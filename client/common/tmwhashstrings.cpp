/*
 * Hashes and compares keys for TmwHashStrings; both fold ASCII letters only, so every other letter
 * stays case-sensitive.
 */
#include "common/tmwhashstrings.h"

#include "common/codepage.h"

namespace quillon {

namespace {

char16_t FoldAscii(char16_t c)
{
    return (c >= 'a' && c <= 'z') ? char16_t(c - 0x20) : c;
}

} // namespace

quint32 TmwHash(QStringView key, bool caseInsensitive)
{
    quint32 h = 0;
    for (const QChar ch : key) {
        uchar c = Windows1252Byte(ch.unicode());
        if (caseInsensitive && c >= 'a' && c <= 'z') c = uchar(c - 0x20);
        // For example, "ab" case-insensitive: h = 0·991 + 65 = 65, then 65·991 + 66 = 64481.
        h = h * 991u + c;
    }
    return h;
}

bool TmwKeysEqual(QStringView a, QStringView b, bool caseInsensitive)
{
    // Lengths are compared first, since folding ASCII letters never changes length.
    if (a.size() != b.size()) return false;
    if (!caseInsensitive) return a == b;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode())) return false;
    }
    return true;
}

} // namespace quillon
