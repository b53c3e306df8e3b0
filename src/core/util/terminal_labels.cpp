#include "core/util/terminal_labels.h"

namespace tidewick {

QString labelPasteShortcut(const QString& pasteShortcut) {
    return pasteShortcut == u"ctrl_v" ? QStringLiteral("Ctrl + V") : QStringLiteral("Ctrl + Shift + V");
}

QString labelTextCaseMode(const QString& textCaseMode) {
    if (textCaseMode == u"lower") {
        return QStringLiteral("自动小写");
    }
    if (textCaseMode == u"upper") {
        return QStringLiteral("自动大写");
    }
    if (textCaseMode == u"title") {
        return QStringLiteral("首字母大写");
    }
    return QStringLiteral("默认");
}

} // namespace tidewick
