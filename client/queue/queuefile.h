#pragma once

#include "offers/packtree.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class QXmlStreamReader;

namespace quillon {

class DownloadQueue;
class RequestList;

// What a save or a load of a queue file did. Ok only when the whole queue
// was written or the whole file read; Message is the line for the message
// log (saying how much was done when something went wrong), Notes further
// lines.
struct QueueFileResult
{
    bool Ok = false;
    // A save found requests and wrote the file.
    bool Written = false;
    // Requests written, or queued by a load.
    int Requests = 0;
    QString Message;
    QStringList Notes;
};

// The queue file (".qvl"): for every request its pack with the bot, channel
// and network it belongs to, as the tagged records of a pack tree after the
// header bytes 0x00 0x02; a request record (tag 5, 124 bytes) is the pack's
// fields and the priority byte (0 High, 1 Normal). Nothing of a request's
// progress is kept. An older XML form with the same tree is read too.
namespace QueueFile {

inline constexpr int RequestSize = 124;
inline constexpr int PriorityAt = 123;
inline constexpr char Header[2] = {'\0', '\2'};
// The first bytes of an XML queue file, compared ignoring case.
inline constexpr char XmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
inline constexpr int XmlDeclarationSize = sizeof XmlDeclaration - 1;
// An XML queue file is read whole: larger ones are refused.
inline constexpr qint64 MaxXmlBytes = qint64(256) * 1024 * 1024;

int RecordSize(quint8 tag);
// The start of a file (at least XmlDeclarationSize bytes when it has them)
// is the XML declaration; a UTF-8 byte-order mark before it is passed over.
bool StartsAsXml(const QByteArray& start);

} // namespace QueueFile

// Writes every request of the list (under its lock) with its pack, bot,
// channel and network to path, replacing the file only once the new one is
// complete. No request: no file is written and the file at path is left as
// it is (Ok, not Written).
QueueFileResult SaveBinaryQueue(const QString& path, RequestList& requests, const QString& passphrase);

// Reads a queue file of either form into a pack tree sink in steps, so that
// a large file never holds the thread for long: each Step works until its
// budget is spent and says whether the reading is over. What was handed to
// the sink before a fault stays there.
class QueueFileLoad
{
public:
    QueueFileLoad(const QString& path, PackTreeSink& sink, const QString& passphrase);
    ~QueueFileLoad();
    QueueFileLoad(const QueueFileLoad&) = delete;
    QueueFileLoad& operator=(const QueueFileLoad&) = delete;

    // Reads at least one item, then more until budgetMs have passed. True
    // when the reading is over.
    bool Step(int budgetMs);
    bool Finished() const { return m_finished; }
    // Reads to the end at once.
    void Run();

    const QString& Path() const { return m_path; }
    // After the end: the result, given how many requests the sink queued.
    QueueFileResult Result(int queued) const;

private:
    void Start();
    void StepBinary(const std::function<bool()>& goOn);
    void StepXml(const std::function<bool()>& goOn);
    void XmlStart();
    void Finish(const QString& fault);

    enum class Form { Unknown, Binary, Xml };
    enum class Level { Root, Network, Server, Channel, Bot, Pack, Ignored };

    QString m_path;
    PackTreeSink& m_sink;
    PackTreeReader m_tree;
    Form m_form = Form::Unknown;
    QFile m_file;
    std::unique_ptr<TaggedRecordReader> m_items;
    QString m_xmlText;
    std::unique_ptr<QXmlStreamReader> m_xml;
    std::vector<Level> m_levels;
    bool m_finished = false;
    // The file is no queue file at all (or cannot be opened: m_fault says why).
    bool m_refused = false;
    QString m_fault;
};

// The sink that queues the packs of a queue file: networks, channels, bots
// and packs are found or added as for a packet list, then each pack is
// queued with its priority (a pack already queued is skipped).
class QueueingTreeSink : public OffersTreeSink
{
public:
    QueueingTreeSink(TxIrcOffers& offers, PackListNetworks& networks, DownloadQueue& queue)
        : OffersTreeSink(offers, networks), m_queue(queue)
    {}
    int Queued() const { return m_queued; }

protected:
    bool OnPack(const std::shared_ptr<TXiRCPack>& pack, quint8 priority) override;

private:
    DownloadQueue& m_queue;
    int m_queued = 0;
};

} // namespace quillon
