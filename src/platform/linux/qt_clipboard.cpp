/*
 * Puts text on the clipboard through QClipboard and checks afterwards that this process really
 * holds it. The single attempt reports a lost clipboard as false, and the coroutine repeats it,
 * pausing between attempts without blocking the thread.
 */
#include "platform/linux/qt_clipboard.h"

#include "core/clipboard_writer.h"
#include "core/delivery_processor.h"
#include "platform/delivery_delay.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace tidewick {

bool trySetQtClipboard(const QString& text, bool keepOutOfHistory,
                       const std::function<QMimeData*()>& makeData) {
    // With a plain QCoreApplication the cast gives null, which ends in the same exception as a
    // missing clipboard.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        throw DeliveryException(QStringLiteral("剪贴板不可用"));
    if (keepOutOfHistory || makeData) {
        auto* data = makeData ? makeData() : new QMimeData;
        data->setText(text);
        // Clipboard managers leave alone what carries this hint, as they do for password managers.
        if (keepOutOfHistory)
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        // The clipboard takes ownership of the data, so makeData has to return a new object for
        // each attempt.
        clipboard->setMimeData(data, QClipboard::Clipboard);
    } else {
        clipboard->setText(text, QClipboard::Clipboard);
    }
    return clipboard->ownsClipboard();
}

QCoro::Task<void> writeQtClipboard(QString text, bool keepOutOfHistory,
                                   std::function<QMimeData*()> makeData) {
    QElapsedTimer clock;
    clock.start();
    while (!trySetQtClipboard(text, keepOutOfHistory, makeData)) {
        // Checked only after a failed attempt, so at least one is made.
        if (clock.elapsed() >= clipboardRetryLimit.count())
            throw DeliveryException(QStringLiteral("写入剪贴板失败"));
        co_await waitWithoutBlocking(clipboardRetryInterval);
    }
}

} // namespace tidewick
