#pragma once

// What tests and benchmarks do to a ReceiverController that no screen does: play the parts of the
// session (a status change, a received message and its status) or of the event loop (the scheduled
// snapshot written now, a change told), without a service.

#include "receiver/receiver_controller.h"

namespace tidewick {

class ReceiverControllerTestAccess {
public:
    // The status with its last event and the changes given, as the session sets it.
    static void setStatus(ReceiverController& c, const QString& lastEvent,
                          const StatusSnapshot::Changes& changes = {}) {
        c.setStatus(lastEvent, changes);
    }
    // A received message on top of the message book, saved and told, as the session records it.
    static qint64 pushMessage(ReceiverController& c, qint64 deliveryId, const QString& body,
                              const QString& contentType, const QString& downloadUrl, const QString& fileName,
                              qint64 fileSize, qint64 fullTextLength = 0) {
        const qint64 id =
            c._messageBook
                ->addReceived(deliveryId, body, contentType, downloadUrl, fileName, fileSize, fullTextLength)
                .id();
        c.saveState();
        c.notifyChanged();
        return id;
    }
    static void setMessageStatus(ReceiverController& c, qint64 id, MessageStatus status,
                                 const QString& detail) {
        c._messageBook->setStatus(id, status, detail);
        c.saveState();
        c.notifyChanged();
    }
    // The scheduled snapshot of the history goes to the store now.
    static void flushStateSave(ReceiverController& c) { c._flushStateSave(); }
    static void notifyChanged(ReceiverController& c) { c.notifyChanged(); }
};

} // namespace tidewick
