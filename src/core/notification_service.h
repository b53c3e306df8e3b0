#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tidewick {

// The receiver's one system notification: the hint to paste by hand.
class ReceiverNotificationService {
public:
    virtual ~ReceiverNotificationService() = default;
    // Completes once the system facility accepted the notification; throws when it failed.
    virtual QCoro::Task<void> showManualPasteHint(QString text) = 0;
    // The same hint, opened with the reason why the text could not be delivered (for example a
    // target window that runs as administrator). The default leaves the reason out.
    virtual QCoro::Task<void> showManualPasteHintWithReason(QString text, QString reason) {
        Q_UNUSED(reason);
        co_await showManualPasteHint(std::move(text));
    }
};

// One-line preview of a message body: white-space runs folded to one space, trimmed,
// at most 42 code points followed by "..." when longer.
QString messagePreview(const QString& text);

} // namespace tidewick
