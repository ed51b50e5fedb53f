/*
 * Saves the queue in the binary pack-tree format and loads a queue file, binary or XML, in
 * time-limited steps. SaveBinaryQueue groups requests by network, channel and bot with
 * PackTreeGroups and writes them with one priority byte per pack. For loading, Start chooses the
 * form from the first bytes. Each Step then reads items until its budget is spent and passes
 * networks, servers, channels, bots and packs to m_tree, which is built on the sink. Finish ends a
 * load in every case, and Result afterwards turns its state and the sink's queued count into the
 * message. QueueingTreeSink queues each pack and counts the ones accepted.
 */
#include "queue/queuefile.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "core/atomicfile.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/requestlist.h"
#include "queue/txircrequest.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <utility>

namespace quillon {

namespace {

QString RequestsText(int requests)
{
    return CountText(requests, QStringLiteral("request"), QStringLiteral("requests"));
}

// Boolean attributes: the network list writes "true"/"false", older queue
// files "1"/"0".
bool XmlFlag(const QXmlStreamAttributes& attributes, QLatin1String name, bool missing)
{
    if (!attributes.hasAttribute(name)) return missing;
    const QStringView value = attributes.value(name);
    return value == QLatin1String("true") || value == QLatin1String("1");
}

} // namespace

int QueueFile::RecordSize(quint8 tag)
{
    // In a queue file, pack records are RequestSize long; every other tag keeps the pack tree's
    // own size.
    return tag == PackTree::PackTag ? RequestSize : PackTree::RecordSize(tag);
}

bool QueueFile::StartsAsXml(const QByteArray& start)
{
    // A UTF-8 byte order mark is skipped, and the declaration is compared without regard to case.
    const QByteArray text = start.startsWith("\xEF\xBB\xBF") ? start.mid(3) : start;
    return text.left(XmlDeclarationSize).toLower() == QByteArray(XmlDeclaration);
}

QueueFileResult SaveBinaryQueue(const QString& path, RequestList& requests, const QString& passphrase)
{
    QueueFileResult result;
    try {
        PackTreeGroups<std::shared_ptr<TXiRCRequest>> tree;
        int left = 0;
        int count = 0;
        {
            // The list is locked only while requests are grouped; the writing below works from the
            // tree alone.
            auto lock = requests.Items().Lock();
            for (const auto& request : requests.Items()) {
                if (!request) continue;
                ++count;
                const auto& bot = request->Pack ? request->Pack->Bot : nullptr;
                // A bot whose network or channel was removed has nowhere to be written.
                if (!bot || !tree.Add(bot, bot->Network.lock(), bot->Channel.lock(), request)) ++left;
            }
        }
        // There are two ways to cancel: an empty queue, or one in which every request was left
        // out. Both report success but leave Written false.
        if (count == 0) {
            result.Ok = true;
            result.Message = QStringLiteral("*** No requests found => save cancelled");
            return result;
        }
        if (left > 0) {
            result.Notes.append(QStringLiteral("*** %1 left out of the queue file: their network or channel is gone")
                                    .arg(RequestsText(left)));
        }
        if (tree.Empty()) {
            result.Ok = true;
            result.Message = QStringLiteral("*** No requests found to save => save cancelled");
            return result;
        }

        AtomicFileWriter file(path);
        PackTreeWriter writer(file, passphrase);
        if (file.Open()) writer.Header(QueueFile::Header);
        WriteTree(writer, tree, [&result](PackTreeWriter& out, const std::shared_ptr<TXiRCRequest>& request) {
            // Any priority other than high is written as normal, so the record byte holds one of
            // two values.
            const quint8 priority = request->Priority == TXiRCRequest::kHighPriority ? TXiRCRequest::kHighPriority
                                                                                      : TXiRCRequest::kNormalPriority;
            out.Pack(*request->Pack, QueueFile::RequestSize, QByteArray(1, char(priority)));
            ++result.Requests;
        });
        result.Notes.append(writer.Notes());
        if (!writer.Ok() || !file.Commit()) {
            // On a failed write Requests is reset to 0, since the count would describe records
            // that never reached the file.
            result.Requests = 0;
            result.Message = QStringLiteral("*** Error while saving queue to %1: %2").arg(path, file.ErrorString());
            return result;
        }
        result.Ok = true;
        result.Written = true;
        result.Message = QStringLiteral("*** Queue successfully saved to ") + path;
    } catch (...) {
        Trace(QStringLiteral("[SaveBinaryQueue]"));
        // The result is reset so that counts and notes from the failed save are not reported.
        result = {};
        result.Message = QStringLiteral("*** Error while saving queue to ") + path;
    }
    return result;
}

// ---- Loading -------------------------------------------------------------------

QueueFileLoad::QueueFileLoad(const QString& path, PackTreeSink& sink, const QString& passphrase)
    : m_path(path), m_sink(sink), m_tree(sink, passphrase), m_file(path)
{}

QueueFileLoad::~QueueFileLoad() = default;

void QueueFileLoad::Finish(const QString& fault)
{
    // Finish releases the readers and the in-memory XML text and closes the file. Any later Step
    // then returns true at once.
    m_fault = fault;
    m_finished = true;
    m_items.reset();
    m_xml.reset();
    m_xmlText.clear();
    m_file.close();
}

void QueueFileLoad::Start()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        // m_refused marks a file that was never read, so Result gives the bare error without a
        // queued count.
        m_refused = true;
        return Finish(m_file.errorString());
    }
    // Three extra bytes leave room for a UTF-8 byte order mark before the declaration.
    const QByteArray start = m_file.peek(QueueFile::XmlDeclarationSize + 3);
    if (QueueFile::StartsAsXml(start)) {
        m_form = Form::Xml;
        return XmlStart();
    }
    // A binary file must start with the first two bytes of the header. Anything else is refused
    // with no reason.
    if (m_file.read(2) != QByteArray(QueueFile::Header, 2)) {
        m_refused = true;
        return Finish({});
    }
    m_form = Form::Binary;
    m_items = std::make_unique<TaggedRecordReader>(m_file, &QueueFile::RecordSize);
}

void QueueFileLoad::XmlStart()
{
    // The size is checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (m_file.size() > QueueFile::MaxXmlBytes) {
        return Finish(QStringLiteral("it is %1 bytes, more than the %2 MiB an XML queue file may hold")
                          .arg(m_file.size())
                          .arg(QueueFile::MaxXmlBytes / (1024 * 1024)));
    }
    // Reading one byte past the limit shows whether the file grew after the size check.
    const QByteArray bytes = m_file.read(QueueFile::MaxXmlBytes + 1);
    if (m_file.error() != QFileDevice::NoError) return Finish(m_file.errorString());
    if (bytes.size() > QueueFile::MaxXmlBytes) return Finish(QStringLiteral("the file grew while it was read"));
    m_file.close();
    // The declaration may come in capitals, which XML does not allow: it is
    // read as the declaration it stands for.
    QByteArray document = bytes;
    const qsizetype at = document.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The declaration bytes are overwritten with the expected declaration, which turns a
    // capitalised declaration into the lowercase one.
    document.replace(at, QueueFile::XmlDeclarationSize, QueueFile::XmlDeclaration);
    m_xmlText = DecodeXmlDocument(document);
    m_xml = std::make_unique<QXmlStreamReader>(m_xmlText);
    // Namespace processing is off, so element names are matched as written, prefixes included.
    m_xml->setNamespaceProcessing(false);
}

bool QueueFileLoad::Step(int budgetMs)
{
    if (m_finished) return true;
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    const qint64 budgetNs = qint64(budgetMs) * 1000 * 1000;
    // At least one item a step, so that any budget makes progress.
    const std::function<bool()> goOn = [&clock, &first, budgetNs] {
        return std::exchange(first, false) || clock.nsecsElapsed() < budgetNs;
    };
    try {
        // Start runs inside the first Step, so its failures go through the same catch and Finish
        // as reading.
        if (m_form == Form::Unknown) Start();
        if (!m_finished && m_form == Form::Binary) StepBinary(goOn);
        if (!m_finished && m_form == Form::Xml) StepXml(goOn);
    } catch (...) {
        Trace(m_form == Form::Xml ? QStringLiteral("[LoadXMLQueue]") : QStringLiteral("[LoadBinaryQueue]"));
        Finish(QStringLiteral("an internal error"));
    }
    return m_finished;
}

void QueueFileLoad::Run()
{
    // Runs the load to its end in one-second slices.
    while (!Step(1000)) {
    }
}

void QueueFileLoad::StepBinary(const std::function<bool()>& goOn)
{
    QString fault;
    // Once ReadTreeItems reports the records done, the load ends with whatever fault it set, empty
    // on success.
    if (ReadTreeItems(*m_items, m_file, m_tree, QueueFile::PriorityAt, goOn, &fault)) Finish(fault);
}

void QueueFileLoad::StepXml(const std::function<bool()>& goOn)
{
    QXmlStreamReader& xml = *m_xml;
    while (goOn()) {
        if (xml.atEnd()) {
            if (xml.hasError()) {
                return Finish(QStringLiteral("%1 (line %2, column %3)")
                                  .arg(xml.errorString())
                                  .arg(xml.lineNumber())
                                  .arg(xml.columnNumber()));
            }
            // An end with the root still open, or before any token, counts as a truncated
            // document.
            return Finish(m_levels.empty() && xml.tokenType() != QXmlStreamReader::Invalid
                              ? QString()
                              : QStringLiteral("the document ends early"));
        }
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Entities declared there could be expanded without end; a queue file never has one.
            return Finish(QStringLiteral("the file declares a document type at line %1, which a queue file "
                                         "never has")
                              .arg(xml.lineNumber()));
        case QXmlStreamReader::StartElement: {
            // The line number becomes the place reported for problems with this element.
            m_tree.SetPlace(QStringLiteral("line %1").arg(xml.lineNumber()));
            // A level must match its parent exactly, so anything under an ignored element is
            // ignored too. For example, a <pack> inside an unknown element is skipped.
            const Level parent = m_levels.empty() ? Level::Ignored : m_levels.back();
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            auto text = [&attributes](QLatin1String key) {
                return std::optional<QString>(attributes.value(key).toString());
            };
            Level level = Level::Ignored;
            if (m_levels.empty()) {
                level = Level::Root;
            } else if (parent == Level::Root && name == QLatin1String("network")) {
                level = Level::Network;
                QString nickServName = attributes.value(QLatin1String("nickservname")).toString();
                // An empty or missing nickservname falls back to "NickServ".
                if (nickServName.isEmpty()) nickServName = QStringLiteral("NickServ");
                m_tree.Network(text(QLatin1String("name")), XmlFlag(attributes, QLatin1String("autoconnect"), false),
                               XmlFlag(attributes, QLatin1String("reconnect"), true),
                               XmlFlag(attributes, QLatin1String("nickservenabled"), false), nickServName,
                               text(QLatin1String("nickservpass")));
            } else if (parent == Level::Network && name == QLatin1String("server")) {
                level = Level::Server;
                const QString portText = attributes.value(QLatin1String("port")).toString().trimmed();
                bool number = false;
                qint64 port = portText.toLongLong(&number);
                // As the network list reads a port that is no number.
                if (!number) port = 6667;
                m_tree.Server(text(QLatin1String("name")), port);
            } else if (parent == Level::Network && name == QLatin1String("channel")) {
                level = Level::Channel;
                m_tree.Channel(text(QLatin1String("name")), text(QLatin1String("key")),
                               XmlFlag(attributes, QLatin1String("autojoin"), false),
                               XmlFlag(attributes, QLatin1String("exclude"), false));
            } else if (parent == Level::Channel && name == QLatin1String("bot")) {
                level = Level::Bot;
                m_tree.Bot(text(QLatin1String("name")));
            } else if (parent == Level::Bot && name == QLatin1String("pack")) {
                level = Level::Pack;
                m_tree.Pack(text(QLatin1String("name")), text(QLatin1String("size")),
                            text(QLatin1String("description")),
                            attributes.value(QLatin1String("priority")) == QLatin1String("0") ? 0 : 1);
            }
            // Every start element pushes a level, ignored or not, so its end element pops the
            // right one.
            m_levels.push_back(level);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!m_levels.empty()) m_levels.pop_back();
            // An empty stack means the document element has closed.
            if (m_levels.empty()) {
                // The document element has ended; what follows is not read.
                return Finish({});
            }
            break;
        default:
            break;
        }
    }
}

QueueFileResult QueueFileLoad::Result(int queued) const
{
    QueueFileResult result;
    result.Requests = queued;
    const QString failed = QStringLiteral("*** Error while loading queue from ") + m_path;
    if (m_refused) {
        result.Message = m_fault.isEmpty() ? failed : failed + QStringLiteral(": ") + m_fault;
        return result;
    }
    // The note on skipped items is appended to every message below except the success message.
    const QString skipped = m_tree.Skipped() == 0 ? QString()
                                                  : QStringLiteral("; %1 item(s) skipped, the first: %2")
                                                        .arg(m_tree.Skipped())
                                                        .arg(m_tree.FirstProblem());
    // An unfinished load means the caller stopped stepping, and the count says how far it got.
    if (!m_finished) {
        result.Message = failed + QStringLiteral(": the load was stopped; ") + RequestsText(queued) +
                         QStringLiteral(" queued before it") + skipped;
    } else if (!m_fault.isEmpty()) {
        result.Message = failed + QStringLiteral(": ") + m_fault + QStringLiteral("; ") + RequestsText(queued) +
                         QStringLiteral(" queued before it") + skipped;
    } else if (m_tree.Skipped() > 0) {
        // A load with skipped items but no fault is reported as partial, and Ok stays false.
        result.Message = QStringLiteral("*** Queue loaded from %1 in part: %2 queued").arg(m_path, RequestsText(queued)) +
                         skipped;
    } else {
        result.Ok = true;
        result.Message = QStringLiteral("*** Queue successfully loaded from ") + m_path;
    }
    return result;
}

bool QueueingTreeSink::OnPack(const std::shared_ptr<TXiRCPack>& pack, quint8 priority)
{
    // Packs the queue refuses are not counted, so m_queued matches what was actually queued.
    if (!m_queue.AddPackToLocalQueue2(pack, priority)) return false;
    ++m_queued;
    return true;
}

} // namespace quillon
