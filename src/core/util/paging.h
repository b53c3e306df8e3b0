#pragma once

// Page arithmetic of the paged lists: the service's lists (downlink, feedback) and the panes' own
// pages of messages and log lines. Pages count from 1.

#include <QtGlobal>

#include <algorithm>

namespace tidewick {

// Pages of a list of `total` items: at least 1.
inline qint64 totalPages(qint64 total, int pageSize) {
    return total > 0 ? total / pageSize + (total % pageSize != 0 ? 1 : 0) : 1;
}

// The requested page limited to the pages there are; 1 when none (or one before the first) was
// requested.
inline qint64 clampedPage(qint64 requested, qint64 pages) {
    return std::clamp<qint64>(requested, 1, std::max<qint64>(pages, 1));
}

} // namespace tidewick
