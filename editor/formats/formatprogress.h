#pragma once

#include <QtGlobal>
#include <functional>

namespace quillon::veldtan {

// How far a reader or writer has come: done of total units (lines, tags or
// items). Called every few units, so a window can move its bar and stay
// responsive; may be empty.
using FormatProgress = std::function<void(qint64 done, qint64 total)>;

// Calls the hook for every `step`-th unit and for the last one.
inline void ReportProgress(const FormatProgress& progress, qint64 done, qint64 total, qint64 step = 20)
{
    if (progress && (done % step == 0 || done == total)) progress(done, total);
}

} // namespace quillon::veldtan
