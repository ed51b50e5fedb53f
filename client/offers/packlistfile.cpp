/*
 * Writes the offers database to a packet list file and reads one back into it. Export groups each
 * pack under its bot, network and channel in a PackTreeGroups. It then writes the header bytes and
 * the tree through a PackTreeWriter into an AtomicFileWriter, and commits only when both the
 * writer and the commit succeed. Import checks the two header bytes, then reads tagged records,
 * sized by PackListFile::RecordSize, into a PackTreeReader. That reader hands each pack to a
 * PackListSink, which counts every distinct pack once.
 */
#include "offers/packlistfile.h"

#include "core/atomicfile.h"
#include "offers/packtree.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"

#include <QFile>
#include <unordered_set>

namespace quillon {

namespace {

constexpr int PackSize = PackTree::PackFieldsSize;
const char Header[2] = {'\0', '\1'};

// Packs into the offers database; a pack the file lists again is still one pack.
class PackListSink : public OffersTreeSink
{
public:
    using OffersTreeSink::OffersTreeSink;
    int Packs() const { return m_packs; }

protected:
    bool OnPack(const std::shared_ptr<TXiRCPack>& pack, quint8) override
    {
        // insert yields true only the first time a pointer is seen, so a pack the file lists twice
        // adds one to the count. Every pack returns true.
        if (m_seen.insert(pack.get()).second) ++m_packs;
        return true;
    }

private:
    int m_packs = 0;
    std::unordered_set<const TXiRCPack*> m_seen;
};

QString PacksText(int packs)
{
    return CountText(packs, QStringLiteral("pack"), QStringLiteral("packs"));
}

} // namespace

int PackListFile::RecordSize(quint8 tag)
{
    // The pack record uses this file's pack size; every other tag takes its size from PackTree.
    return tag == PackTree::PackTag ? PackSize : PackTree::RecordSize(tag);
}

PackListResult ExportPacksFromDatabase(const QString& path, TxIrcOffers& offers, const QString& passphrase)
{
    PackListResult result;
    PackTreeGroups<std::shared_ptr<TXiRCPack>> tree;
    int left = 0;
    for (const auto& pack : offers.Packs()) {
        const auto& bot = pack->Bot;
        // A bot whose network or channel has been removed has nowhere to be written.
        if (!bot || !tree.Add(bot, bot->Network.lock(), bot->Channel.lock(), pack)) ++left;
    }
    if (left > 0) {
        result.Notes.append(
            QStringLiteral("*** %1 left out of the packet list: their network or channel is gone")
                .arg(PacksText(left)));
    }
    // When no pack could be grouped, the result is a success with Written false, and no file is
    // opened or replaced.
    if (tree.Empty()) {
        result.Ok = true;
        return result;
    }

    AtomicFileWriter file(path);
    PackTreeWriter writer(file, passphrase);
    if (file.Open()) writer.Header(Header);
    // Packs are counted as they are written; the count is cleared again if the file is not
    // committed.
    WriteTree(writer, tree, [&result](PackTreeWriter& out, const std::shared_ptr<TXiRCPack>& pack) {
        out.Pack(*pack, PackSize);
        ++result.Packs;
    });
    for (const QString& note : writer.Notes())
        result.Notes.append(note);
    if (!writer.Ok() || !file.Commit()) {
        // The count is reset so that a failed export does not report packs as written.
        result.Packs = 0;
        result.Message =
            QStringLiteral("*** Error while exporting packets to %1: %2").arg(path, file.ErrorString());
        return result;
    }
    result.Ok = true;
    result.Written = true;
    result.Message = QStringLiteral("*** Packets successfully exported to ") + path;
    return result;
}

PackListResult ImportPacksFromDatabase(const QString& path, TxIrcOffers& offers, PackListNetworks& networks,
                                       const QString& passphrase)
{
    PackListResult result;
    const QString failed = QStringLiteral("*** Error while importing pack list from ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Message = failed + QStringLiteral(": ") + file.errorString();
        return result;
    }
    // The first two bytes must equal Header exactly; a shorter file returns fewer bytes and is
    // refused.
    if (file.read(2) != QByteArray(Header, sizeof Header)) {
        result.Message = failed + QStringLiteral(": not a packet list file");
        return result;
    }

    PackListSink sink(offers, networks);
    PackTreeReader importer(sink, passphrase);
    TaggedRecordReader reader(file, &PackListFile::RecordSize);
    QString fault;
    // fault receives the reason reading stopped. Packs read before that point stay in the
    // database.
    ReadTreeItems(reader, file, importer, -1, {}, &fault);
    // The count comes from the sink, so it includes packs read before a fault.
    result.Packs = sink.Packs();
    const QString skipped = importer.Skipped() == 0 ? QString()
                                                    : QStringLiteral("; %1 item(s) skipped, the first: %2")
                                                          .arg(importer.Skipped())
                                                          .arg(importer.FirstProblem());
    // There are three outcomes: a fault, a partial import with skipped items, or complete success.
    // Only complete success sets Ok.
    if (!fault.isEmpty()) {
        result.Message = failed + QStringLiteral(": ") + fault + QStringLiteral("; ") +
                         PacksText(result.Packs) + QStringLiteral(" read before it") + skipped;
    } else if (importer.Skipped() > 0) {
        result.Message = QStringLiteral("*** Pack list imported from %1 in part: %2 read")
                             .arg(path, PacksText(result.Packs)) +
                         skipped;
    } else {
        result.Ok = true;
        result.Message = QStringLiteral("*** Packets successfully imported from ") + path;
    }
    return result;
}

} // namespace quillon
