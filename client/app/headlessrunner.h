#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdio>

class QSocketNotifier;

namespace quillon {

class Engine;
class HeadlessGet;
class SingleInstance;

// The face of the client without a display: prints the main message log to
// standard output (IRC colour and bold codes removed) and shuts the engine
// down in order on SIGINT or SIGTERM.
class HeadlessRunner : public QObject
{
    Q_OBJECT

public:
    explicit HeadlessRunner(Engine& engine, FILE* out = stdout, QObject* parent = nullptr);
    ~HeadlessRunner() override;

    // Starts the engine and runs the event loop until a stop signal arrives.
    // Returns the process exit code.
    int Run();
    // When set, the packet list is written to the file once the event loop
    // has ended, in the format its extension names: a packet list file for
    // ".qvp", HTML for ".htm"/".html", UTF-16 text for ".uni", RTF for
    // ".rtf", else TAB-separated text.
    void SetExportPacksPath(const QString& path);
    // A packet list file to load once the engine runs.
    void SetImportPacksPath(const QString& path);
    // xdcc:// links to fetch: the run ends when every pack is finished.
    void SetGetLinks(const QStringList& links);
    // A queue file to load once the engine runs ("" for none).
    void SetQueueFile(const QString& path) { m_queueFile = path; }
    // irc:// and xdcc:// links to open once the engine runs.
    void SetLinks(const QStringList& links);
    // The holder of the data home: what later starts hand over goes to the
    // engine once it runs.
    void SetSingleInstance(SingleInstance* instance);

private:
    void OnStopSignal();

    Engine& m_engine;
    FILE* m_out;
    QSocketNotifier* m_signalNotifier = nullptr;
    int ExportPacks(int code);

    QString m_exportPacksPath;
    QString m_importPacksPath;
    QStringList m_getLinks;
    QStringList m_links;
    QString m_queueFile;
    SingleInstance* m_instance = nullptr;
    HeadlessGet* m_get = nullptr;
};

} // namespace quillon
