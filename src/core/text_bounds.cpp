#include "core/text_bounds.h"

#include "core/json_read.h"

namespace tidewick {

using namespace Qt::StringLiterals;

QString oversizedPasteReason(qsizetype length) {
    return u"文本过大（%1 字符，上限 %2 字符），未粘贴"_s.arg(length).arg(maxPasteTextLength);
}

QString boundedLogLine(const QString& line) {
    if (line.size() <= maxLogLineLength) {
        return line;
    }
    return line.left(json::cutPoint(line, maxLogLineLength)) +
           u"…（日志行过长已截断，全文 %1 字符）"_s.arg(line.size());
}

} // namespace tidewick
