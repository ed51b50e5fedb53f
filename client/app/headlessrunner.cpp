/*
 * Runs the client without a window. The constructor copies every logged message to the output
 * stream and routes SIGINT and SIGTERM through a socket pair into the event loop. Run starts the
 * engine, imports packs, points to an unclean backup, loads the queue file and links, releases
 * handed-over texts and starts any fetch, then runs the event loop. The event loop's exit code,
 * whether it ended on a stop signal or on a finished fetch, passes through ExportPacks.
 * ExportPacks may write the packet list and turns a zero code into 1 when that export fails. The
 * signal descriptors are global so that the handler can reach them.
 */
#include "app/headlessrunner.h"

#include "app/engine.h"
#include "app/headlessget.h"
#include "app/singleinstance.h"
#include "common/irctext.h"
#include "netlist/networklistpacknetworks.h"
#include "offers/offerscontroller.h"
#include "offers/packetlisttext.h"
#include "offers/packlistexport.h"
#include "offers/packlistfile.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

namespace {

// Self-pipe: the signal handler may only write a byte; the event loop reads it.
int g_signalFds[2] = {-1, -1};

void OnSignal(int signalNumber)
{
    // The byte carries the signal number; OnStopSignal reads it only to empty the pair.
    const char byte = static_cast<char>(signalNumber);
    // write is among the calls a signal handler may make; a failed write is ignored.
    [[maybe_unused]] const auto written = ::write(g_signalFds[0], &byte, 1);
}

// A word for a POSIX shell: single-quoted unless it needs nothing.
QString ShellQuoted(const QString& text)
{
    // Characters a POSIX shell leaves alone in a word. Any other character, or an empty text,
    // makes the word quoted.
    static const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=+,@");
    bool safe = !text.isEmpty();
    for (QChar c : text)
        safe = safe && plain.contains(c);
    if (safe) return text;
    QString quoted = text;
    // Each quote becomes quote, backslash, quote, quote: this closes the quoted part, adds an
    // escaped quote and reopens it, so it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

HeadlessRunner::HeadlessRunner(Engine& engine, FILE* out, QObject* parent)
    : QObject(parent), m_engine(engine), m_out(out)
{
    // The stripped text is written as UTF-8 and flushed per message, so a log read through a pipe
    // is not held back.
    connect(&m_engine, &Engine::messageLogged, this, [this](const QString& text) {
        const QByteArray line = StripIrcCodes(text).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    });

    // When the pair can't be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0) {
        m_signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, &HeadlessRunner::OnStopSignal);
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls cut by the signal resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
}

HeadlessRunner::~HeadlessRunner()
{
    // The default actions come back before the descriptors are closed, so a late signal does not
    // reach the handler with a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
    for (int& fd : g_signalFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int HeadlessRunner::Run()
{
    // A failed engine start returns 1 before anything is loaded, fetched or exported.
    if (!m_engine.Start()) return 1;
    if (!m_importPacksPath.isEmpty()) {
        NetworkListPackNetworks networks(m_engine.Networks(), m_engine.NetList());
        const PackListResult result =
            ImportPacksFromDatabase(m_importPacksPath, m_engine.Offers().Offers(), networks,
                                    m_engine.CurrentSettings().cipherpassphrase);
        for (const QString& note : result.Notes)
            m_engine.ShowMessage(note);
        m_engine.ShowMessage(result.Message);
    }
    // The command prints home and backup shell-quoted, so it can be pasted even when a path holds
    // spaces or quotes.
    if (!m_engine.UncleanBackup().isEmpty()) {
        // Never loaded unasked: the user may have queued elsewhere since.
        m_engine.ShowMessage(QStringLiteral("*** To load it into this run: quillon --headless --home %1 %2")
                                 .arg(ShellQuoted(m_engine.Home().Root()), ShellQuoted(m_engine.UncleanBackup())));
    }
    if (!m_queueFile.isEmpty()) m_engine.LoadQueueFile(m_queueFile, false);
    for (const QString& link : m_links)
        m_engine.OpenLink(link);
    // The instance holds handed-over texts until StartDelivering, so they reach the engine after
    // the queue file and the command-line links.
    if (m_instance) {
        if (!m_instance->ServerError().isEmpty())
            m_engine.ShowMessage(
                QStringLiteral("*** Later starts can't hand links over (%1)").arg(m_instance->ServerError()));
        m_instance->StartDelivering();
    }
    if (!m_getLinks.isEmpty()) {
        m_get = new HeadlessGet(m_engine, m_out, this);
        QString error;
        // A link that can't be used shuts the engine down and returns 2 before the event loop
        // starts; no export is written then.
        if (!m_get->Begin(m_getLinks, &error)) {
            std::fprintf(m_out, "*** %s\n", error.toUtf8().constData());
            std::fflush(m_out);
            m_engine.Shutdown();
            return 2;
        }
        // The fetch's exit code becomes the event loop's code, which then passes through
        // ExportPacks.
        connect(m_get, &HeadlessGet::finished, this, [this](int exitCode) {
            m_engine.Shutdown();
            QCoreApplication::exit(exitCode);
        });
    }
    return ExportPacks(QCoreApplication::exec());
}

int HeadlessRunner::ExportPacks(int code)
{
    if (m_exportPacksPath.isEmpty()) return code;
    auto print = [this](const QString& text) {
        std::fprintf(m_out, "%s\n", text.toUtf8().constData());
        std::fflush(m_out);
    };
    const PackExportFormat format = PackExportFormatForPath(m_exportPacksPath);
    if (format == PackExportFormat::PacketListFile) {
        const PackListResult result = ExportPacksFromDatabase(m_exportPacksPath, m_engine.Offers().Offers(),
                                                              m_engine.CurrentSettings().cipherpassphrase);
        for (const QString& note : result.Notes)
            print(note);
        // With no packs known, nothing is written while Ok may still be true; the message then
        // names the file that was not written.
        print(result.Written || !result.Ok
                  ? result.Message
                  : QStringLiteral("*** No packs known; %1 was not written").arg(m_exportPacksPath));
        // A failed export turns a zero code into 1; a nonzero code from the run is kept either
        // way.
        return result.Ok || code != 0 ? code : 1;
    }
    // The packs of the database in its order, with the columns the settings show.
    const auto packs = m_engine.Offers().Offers().Packs();
    const PackExportTable table =
        PackExportTableOf(packs, PacketListText::VisibleColumns(m_engine.CurrentSettings()));
    QString error;
    if (!ExportPackTable(m_exportPacksPath, format, table, &error)) {
        print(QStringLiteral("*** Can't write the packet list to %1 (%2)").arg(m_exportPacksPath, error));
        // Same rule as the packet list file: a failed write makes a successful run fail, and a
        // code that is already nonzero stays.
        return code == 0 ? 1 : code;
    }
    return code;
}

void HeadlessRunner::SetExportPacksPath(const QString& path)
{
    m_exportPacksPath = path;
}

void HeadlessRunner::SetImportPacksPath(const QString& path)
{
    m_importPacksPath = path;
}

void HeadlessRunner::SetGetLinks(const QStringList& links)
{
    m_getLinks = links;
}

void HeadlessRunner::SetLinks(const QStringList& links)
{
    m_links = links;
}

void HeadlessRunner::SetSingleInstance(SingleInstance* instance)
{
    m_instance = instance;
    // Texts handed over go to the engine's OpenHandedOver; the instance holds them until Run calls
    // StartDelivering.
    connect(instance, &SingleInstance::argumentsReceived, &m_engine, &Engine::OpenHandedOver);
}

void HeadlessRunner::OnStopSignal()
{
    char byte = 0;
    // Reads the one byte so that the notifier does not keep firing for it.
    [[maybe_unused]] const auto got = ::read(g_signalFds[1], &byte, 1);
    m_engine.ShowMessage(QStringLiteral("*** Shutting down."));
    // Packs asked for on the command line and not complete make the run a failure.
    int code = 0;
    if (m_get) {
        for (const QString& line : m_get->Failures())
            m_engine.ShowMessage(QStringLiteral("*** Not downloaded: ") + line);
        // Without a fetch, a stop by signal exits with 0.
        code = m_get->ExitCode();
    }
    m_engine.Shutdown();
    QCoreApplication::exit(code);
}

} // namespace quillon
