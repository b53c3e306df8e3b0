#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tidewick {

// Puts the text on the clipboard of this process's own display connection (X11, or Qt's Wayland
// clipboard) once; with keepOutOfHistory it carries the hint that clipboard managers honour for
// password managers. False when this process does not hold the clipboard afterwards (another client
// took it at once); throws DeliveryException when there is no clipboard at all.
bool trySetQtClipboard(const QString& text, bool keepOutOfHistory);

// The same, asked again every clipboardRetryInterval for up to clipboardRetryLimit while the clipboard
// is not held; then throws DeliveryException "写入剪贴板失败".
QCoro::Task<void> writeQtClipboard(QString text, bool keepOutOfHistory);

} // namespace tidewick
