#include "util/external_url.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace tidewick {

bool openExternalUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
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

QCoro::Task<void> copyToClipboard(QString text) {
    // QClipboard::setText takes ownership of the selection synchronously on every platform we
    // run on, so the clipboard holds the text when it returns.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    co_return;
}

void openInBrowser(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        QDesktopServices::openUrl(parsed);
    }
}

} // namespace tidewick
