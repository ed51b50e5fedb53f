#pragma once

#include <QString>

namespace quillon {

class CachedLineWriter;

// Appends the text as one line to the debug log when one is open, and does
// nothing otherwise. Callable from any thread; never throws. Handlers write
// the class and method in square brackets, often followed by " -> " and the
// data being handled, e.g. "[TxIrcNetwork.Connect] -> irc.example.net".
void Trace(const QString& text);

// Points the traces at a writer (the debug log), or at nothing. The caller
// keeps the writer alive until it points the traces elsewhere.
void SetTraceWriter(CachedLineWriter* writer);

} // namespace quillon
