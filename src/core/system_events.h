#pragma once

// The system's word that it woke from sleep or that its network changed: the session then looks at
// its link at once instead of waiting for its timers. The platform implements it (logind and the
// network information backend on Linux, power broadcasts on Windows); where a source is missing it
// says so once, and that event simply never comes.

#include <QObject>
#include <QString>

namespace tidewick {

class SystemEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The system came back from sleep.
    void resumed();
    // The system's network changed (reachability or the kind of link).
    void networkChanged();
    // A source of events cannot be listened to: a line for the run log saying which and why. Told
    // once per source, after construction (from the event loop).
    void unavailable(const QString& line);
};

} // namespace tidewick
