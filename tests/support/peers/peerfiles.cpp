/*
 * Writes the files that peer programs read, opens folders to them, hands paths to their system
 * account, and generates a deterministic byte pattern for transfer tests. MakePatternFile and
 * PatternBytes both build on PatternWord, so any slice of a pattern file can be regenerated from
 * its offset alone and compared with what a transfer delivered.
 */
#include "support/peers/peerfiles.h"

#include <QDirIterator>
#include <QFile>
#include <QtEndian>
#include <pwd.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// The file is generated and written one MiB at a time, so memory stays bounded whatever the size.
constexpr qint64 kChunk = 1 << 20;

// One 64-bit word of the pattern (splitmix64 of the word index and seed).
quint64 PatternWord(quint64 index, quint64 seed)
{
    quint64 z = index * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull + 0x94D049BB133111EBull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as failure; empty text gives an empty file and true.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool OpenToPeers(const QString& folder)
{
    // Mode 0755: only the owner may write.
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
}

bool GiveToUser(const QString& path, const QString& user)
{
    const passwd* account = ::getpwnam(user.toLocal8Bit().constData());
    if (account == nullptr) return false;
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    bool ok = ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::chown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

QByteArray PatternBytes(qint64 offset, qint64 length, quint64 seed)
{
    // Byte `at` is byte at % 8 of word at / 8, lowest first, which matches the little-endian words
    // MakePatternFile writes; offset 10 is bits 16 to 23 of word 1.
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) {
        const qint64 at = offset + i;
        const quint64 word = PatternWord(static_cast<quint64>(at / 8), seed);
        bytes[i] = static_cast<char>((word >> (8 * (at % 8))) & 0xFF);
    }
    return bytes;
}

bool MakePatternFile(const QString& path, qint64 size, quint64 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 length = qMin(kChunk, size - done);
        // Chunks start at multiples of 8, so the pattern's words line up with the chunk.
        const quint64 firstWord = static_cast<quint64>(done / 8);
        const qint64 words = length / 8;
        for (qint64 w = 0; w < words; ++w)
            qToLittleEndian(PatternWord(firstWord + static_cast<quint64>(w), seed), chunk.data() + w * 8);
        // The tail of a size that is not a multiple of 8 takes the low bytes of the next word; for
        // size 13, bytes 8 to 12 are bytes 0 to 4 of word 1.
        const quint64 last = PatternWord(firstWord + static_cast<quint64>(words), seed);
        for (qint64 i = words * 8; i < length; ++i)
            chunk[i] = static_cast<char>((last >> (8 * (i % 8))) & 0xFF);
        // A failed write leaves a partial file behind; size 0 skips the loop and leaves an empty
        // file.
        if (file.write(chunk.constData(), length) != length) return false;
        done += length;
    }
    return true;
}

} // namespace quillon::test
