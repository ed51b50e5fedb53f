#pragma once

#include "common/cachedlinewriter.h"
#include "common/trace.h"
#include "support/tempdir.h"

#include <QStringList>

namespace quillon::test {

// Points the traces at a file of its own for the life of the object, so a test
// can read which traces an operation wrote.
class TraceCapture
{
public:
    TraceCapture()
    {
        m_writer.Open(m_dir.filePath(QStringLiteral("trace.log")));
        SetTraceWriter(&m_writer);
    }
    ~TraceCapture() { SetTraceWriter(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    QStringList Lines()
    {
        m_writer.Flush();
        QStringList lines =
            QString::fromUtf8(m_dir.read(QStringLiteral("trace.log"))).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines;
    }

private:
    TempDir m_dir;
    CachedLineWriter m_writer;
};

} // namespace quillon::test
