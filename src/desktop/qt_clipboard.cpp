/*
 * Puts text on the clipboard through Qt, with or without a hint for clipboard managers, and throws
 * if the clipboard is missing beforehand or not owned afterwards.
 */
#include "desktop/qt_clipboard.h"

#include "api/delivery_processor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tidewick {

void writeQtClipboard(const QString& text, bool keepOutOfHistory) {
    // The cast gives null when there is no application object or it is not a GUI one.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        throw DeliveryException(QStringLiteral("剪贴板不可用"));
    if (keepOutOfHistory) {
        // Clipboard managers leave alone what carries this hint, as they do for password managers.
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        clipboard->setMimeData(data, QClipboard::Clipboard);
    } else {
        clipboard->setText(text, QClipboard::Clipboard);
    }
    // Neither setter returns a result, so ownership shows whether the write took.
    if (!clipboard->ownsClipboard())
        throw DeliveryException(QStringLiteral("写入剪贴板失败"));
}

} // namespace tidewick
