#include "common/trace.h"

#include "common/cachedlinewriter.h"

#include <mutex>

namespace quillon {

namespace {

// Held while a line is handed to the writer, so that SetTraceWriter(nullptr)
// returns only when no thread is still inside the old writer.
std::mutex g_traceMutex;
CachedLineWriter* g_traceWriter = nullptr;

} // namespace

void Trace(const QString& text)
{
    try {
        std::lock_guard<std::mutex> guard(g_traceMutex);
        if (g_traceWriter != nullptr) g_traceWriter->AddLine(text);
    } catch (...) {
        // A trace must never become the error it reports.
    }
}

void SetTraceWriter(CachedLineWriter* writer)
{
    std::lock_guard<std::mutex> guard(g_traceMutex);
    g_traceWriter = writer;
}

} // namespace quillon
