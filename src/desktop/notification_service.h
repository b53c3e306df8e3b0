#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tidewick {

// The receiver's one system notification: the hint to paste by hand.
class ReceiverNotificationService {
public:
    virtual ~ReceiverNotificationService() = default;
    // Completes once the system facility accepted the notification; throws when it failed. reason,
    // when given, says why the text could not be pasted automatically and leads the hint.
    virtual QCoro::Task<void> showManualPasteHint(QString text, QString reason = {}) = 0;
};

// One-line preview of a message body: white-space runs folded to one space, trimmed,
// at most 42 code points followed by "..." when longer.
QString messagePreview(const QString& text);

} // namespace tidewick
