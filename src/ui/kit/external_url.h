#pragma once

// Links and the clipboard. `attachmentLink` (which address of a message to open or copy) lives
// with the formatters and is re-exported here for callers that deal with links.

#include "core/util/formatters.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tidewick {

// Opens a web address with the default browser. Trims it first; a blank text, a text that is not an
// address, an address without a scheme, and any scheme other than http and https are refused
// (false, nothing opened): the addresses come from the service, and other schemes would reach
// arbitrary handlers of the desktop. Returns the system opener's answer.
bool openExternalUrl(const QString& address);

class ClipboardWriter;

// The program's clipboard for the screens: the one writer of the platform (the same one received
// texts go through) and whether texts are to be kept out of clipboard history (the user's setting,
// asked at every copy). Installed once at start-up; nullptr uninstalls. Screens shown without the
// program (their tests) write Qt's clipboard, with the same hint as the Linux writer.
void installClipboardWriter(std::shared_ptr<ClipboardWriter> writer, std::function<bool()> keepOutOfHistory);

// Puts the text on the system clipboard as plain text through the installed writer; completes when
// the clipboard holds it. Throws DeliveryException (with a Chinese reason) when it cannot.
QCoro::Task<void> copyToClipboard(QString text);

// Why the mark that keeps texts out of clipboard history cannot be carried on this desktop ("" when
// it is).
QString clipboardHistoryHintLimit();

// Opens one of the application's own fixed web pages with the platform's opener. Failures are
// ignored: nothing is shown or logged.
void openInBrowser(const QString& url);

} // namespace tidewick
