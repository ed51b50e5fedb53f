#pragma once

#include <QtGlobal>

namespace quillon::veldtan {

// The bounds every web action keeps, so that no page, server or page count
// can make the editor hang, fill the memory or flood a service.
struct WebLimits
{
    int StallTimeoutMs = 30000;       // a transfer that sends nothing for this long fails
    int TransferDeadlineMs = 120000;  // and every transfer ends within this time
    qint64 MaxBodyBytes = qint64(16) * 1024 * 1024; // after decompression
    int MaxRedirects = 5;
    int RequestSpacingMs = 1000;      // between the starts of two requests to one host
    int MaxPagesPerKeyword = 50;      // result pages read for one keyword on one service
    int MaxDirectoryPages = 500;      // network pages read from one directory
};

} // namespace quillon::veldtan
