#pragma once

// The run log's words for what became of a clipboard restore, the same on every desktop.

#include <QString>

namespace tidewick::restore_notes {

// "剪贴板已恢复 delivery_id=N（<how>）"
inline QString restored(qint64 deliveryId, const QString& how) {
    return QStringLiteral("剪贴板已恢复 delivery_id=%1（").arg(deliveryId) + how + QStringLiteral("）");
}
// "剪贴板未恢复 delivery_id=N：<why>"
inline QString notRestored(qint64 deliveryId, const QString& why) {
    return QStringLiteral("剪贴板未恢复 delivery_id=%1：").arg(deliveryId) + why;
}
inline QString formatsRestored(qsizetype count) {
    return QStringLiteral("目标已读取文本，恢复 %1 种格式").arg(count);
}
inline QString unreadable(const QString& why) {
    return QStringLiteral("未能读取原有内容（") + why + QStringLiteral("），文本留在剪贴板");
}
inline QString focusUnconfirmed() {
    return QStringLiteral("焦点控件未确认可编辑，文本留在剪贴板");
}
inline QString copiedMeanwhile() {
    return QStringLiteral("其间另有程序写入了剪贴板，未覆盖");
}

} // namespace tidewick::restore_notes
