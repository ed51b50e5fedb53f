/*
 * Computes the hash, the bucket and the stored form of THashTable keys. The bucket is the hash
 * modulo the bucket count, plus one.
 */
#include "common/thashtable.h"

#include "common/codepage.h"

namespace quillon {

quint32 THashTableHash(QStringView key)
{
    quint32 h = quint32(key.size());
    for (const QChar ch : key)
        h = h * 9u + Windows1252Byte(ch.unicode());
    return h;
}

int THashTableBucket(QStringView key, bool caseInsensitive)
{
    if (key.isEmpty()) return 1;
    if (!caseInsensitive) return int(THashTableHash(key) % quint32(THashTableBucketCount)) + 1;
    // Folding comes first, so "abc" and "ABC" land in the same bucket. ChainOf passes false
    // because its keys are already folded.
    return int(THashTableHash(THashTableFoldKey(key.toString(), true)) % quint32(THashTableBucketCount)) + 1;
}

QString THashTableFoldKey(const QString& key, bool caseInsensitive)
{
    if (!caseInsensitive) return key;
    QString folded = key;
    // Writes only where needed, so a key already in upper case is not copied.
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t c = folded.at(i).unicode();
        // Only ASCII a–z are raised: 'a' (0x61) minus 0x20 gives 'A' (0x41). Other letters stay as
        // they are.
        if (c >= 'a' && c <= 'z') folded[i] = QChar(char16_t(c - 0x20));
    }
    return folded;
}

} // namespace quillon
