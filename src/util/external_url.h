#pragma once

// Links and the clipboard. `attachmentLink` (which address of a message to open or copy) lives
// with the formatters and is re-exported here for callers that deal with links.

#include "util/formatters.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tidewick {

// Opens a web address with the default browser. Trims it first; a blank text, a text that is not an
// address, an address without a scheme, and any scheme other than http and https are refused
// (false, nothing opened): the addresses come from the service, and other schemes would reach
// arbitrary handlers of the desktop. Returns the system opener's answer.
bool openExternalUrl(const QString& address);

// Puts the text on the system clipboard as plain text; completes when the clipboard holds it.
QCoro::Task<void> copyToClipboard(QString text);

// Opens one of the application's own fixed web pages with the platform's opener. Failures are
// ignored: nothing is shown or logged.
void openInBrowser(const QString& url);

} // namespace tidewick
