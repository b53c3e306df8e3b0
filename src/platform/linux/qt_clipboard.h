#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QMimeData;

namespace tidewick {

// Puts the text on the clipboard of this process's own display connection (X11, or Qt's Wayland
// clipboard) once; with keepOutOfHistory it carries the hint that clipboard managers honour for
// password managers. False when this process does not hold the clipboard afterwards (another client
// took it at once); throws DeliveryException when there is no clipboard at all.
// makeData, when given, makes the (empty) data object that carries the text.
bool trySetQtClipboard(const QString& text, bool keepOutOfHistory,
                       const std::function<QMimeData*()>& makeData = {});

// The same, asked again every clipboardRetryInterval for up to clipboardRetryLimit while the clipboard
// is not held; then throws DeliveryException "写入剪贴板失败".
QCoro::Task<void> writeQtClipboard(QString text, bool keepOutOfHistory,
                                   std::function<QMimeData*()> makeData = {});

} // namespace tidewick
