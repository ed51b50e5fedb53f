#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quillon {

// The sums a finished file should have: a CRC32 written into its name by the
// people who released it ("[89ABCDEF]" or "(89abcdef)", the last such group
// when there are several), and an MD5 that the bot gave for the pack. Both
// are kept as lower-case hex; empty when unknown.
struct ExpectedSums
{
    QByteArray crc32;
    QByteArray md5;

    bool Any() const { return !crc32.isEmpty() || !md5.isEmpty(); }
};

// The CRC32 group of a file name, lower-case hex; empty when it has none.
QByteArray NameCrc32(const QString& fileName);

// The MD5 of a line of a bot's pack details (" md5sum  <32 hex>", as iroffer
// answers "xdcc info #n"); empty when the line is something else.
QByteArray PackInfoMd5(const QString& line);

// What a file's bytes hash to, lower-case hex; a sum not asked for stays empty.
struct ComputedSums
{
    QByteArray crc32;
    QByteArray md5;
    // Empty when the whole file was read; else why not.
    QString error;
};

// Reads the file once in large chunks, feeding the sums asked for; stopped
// (asked between chunks) ends the reading early with the error "stopped".
ComputedSums ComputeFileSums(const QString& path, bool crc32, bool md5,
                             const std::function<bool()>& stopped = {});

// The outcome of comparing: empty when every expected sum matches, else the
// message that names the expected and the actual sums of each mismatch
// ("CRC32 mismatch: expected 89abcdef, file has 01234567").
QString SumMismatch(const ExpectedSums& expected, const ComputedSums& computed);

// A free name beside the file for keeping a damaged copy: "name.bad-crc"
// (or ".bad-md5"), then "name.bad-crc.2", … ; empty when none is free.
QString AsidePath(const QString& path, const QString& suffix);

} // namespace quillon
