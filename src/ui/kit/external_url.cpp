/*
 * Opens web links through the desktop and puts text on the clipboard. The clipboard functions
 * share one installed pair, a writer and a question about history, held in a static object.
 * copyToClipboard prefers that writer and falls back to Qt's clipboard when none is installed.
 */
#include "ui/kit/external_url.h"

#include "core/clipboard_writer.h"
#include "core/delivery_processor.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace tidewick {

bool openExternalUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // Strict mode rejects malformed input instead of repairing it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return false;
    }
    if (url.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

namespace {

struct InstalledClipboard {
    std::shared_ptr<ClipboardWriter> writer;
    std::function<bool()> keepOutOfHistory;
};

InstalledClipboard& installedClipboard() {
    static InstalledClipboard installed;
    return installed;
}

} // namespace

void installClipboardWriter(std::shared_ptr<ClipboardWriter> writer, std::function<bool()> keepOutOfHistory) {
    installedClipboard() = {std::move(writer), std::move(keepOutOfHistory)};
}

QCoro::Task<void> copyToClipboard(QString text) {
    // Copies of what the writer and the setting are now: a later installation does not pull the
    // writer from under a copy that is under way.
    const InstalledClipboard installed = installedClipboard();
    // With no function installed, the answer is to keep the text out of history.
    const bool keepOut = !installed.keepOutOfHistory || installed.keepOutOfHistory();
    if (installed.writer) {
        co_await installed.writer->writeClipboard(std::move(text), keepOut);
        co_return;
    }
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The cast also gives null when there is no application object or it has no GUI, and then
    // there is no Qt clipboard to write to.
    if (!app)
        throw DeliveryException(QStringLiteral("剪贴板不可用"));
    auto* data = new QMimeData;
    data->setText(text);
    // The hint is an extra format beside the text, so pasting still gives the plain text. The
    // clipboard takes ownership of data in the call below.
    if (keepOut)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QString clipboardHistoryHintLimit() {
    const InstalledClipboard& installed = installedClipboard();
    return installed.writer ? installed.writer->clipboardHistoryHintLimit() : QString();
}

// Unlike openExternalUrl it accepts any scheme, so it is meant for fixed addresses and not for
// received ones.
void openInBrowser(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        QDesktopServices::openUrl(parsed);
    }
}

} // namespace tidewick
