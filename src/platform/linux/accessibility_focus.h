#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QDBusMessage;

namespace tidewick {

// What the accessibility bus says of the control that has the keyboard focus.
struct AccessibleFocusVerdict {
    enum class Kind {
        Unknown,     // no bus, no answer in time, or nothing published that has the focus
        Editable,    // a focused control that takes text (or a terminal)
        NotEditable, // a focused control that takes no text (a button, a list, a read-only field)
    };
    Kind kind = Kind::Unknown;
    QString role;   // the accessible role's name ("text", "push button", …), "" when unknown
    QString reason; // Chinese, for the message status; "" when unknown

    bool operator==(const AccessibleFocusVerdict&) const = default;
};

// The accessibility bus of the desktop session (at-spi2): every toolkit that takes part publishes its
// windows' objects there with their roles and states, whatever the display server, so it answers on
// X11 and Wayland alike.
//
// The bus's address is asked of the session bus (org.a11y.Bus GetAddress); the connection to it is made
// off the UI thread and waited for only up to a limit. Once connected, focus changes are asked of the
// registry (RegisterEvent "object:state-changed:focused") and the last object that gained the focus is
// kept. A query first asks that object whether it still has the focus; when it has not (or no event
// came yet), the trees of the applications are walked for the focused object, the active windows
// first. Every call on the bus carries what is left of the query's limit, and the query ends at that
// limit with an Unknown verdict, so a slow or stuck bus never holds a delivery for longer.
class AccessibilityFocus final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds queryLimit{100};
    static constexpr std::chrono::milliseconds connectLimit{1000};

    // sessionBus: where org.a11y.Bus is asked for (the session bus of the process by default).
    explicit AccessibilityFocus(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~AccessibilityFocus() override;

    // Connects (once) within limit; true when the accessibility bus is reachable. A later call after a
    // failure tries again.
    QCoro::Task<bool> connectBus(std::chrono::milliseconds limit = connectLimit);
    bool reachable() const;
    // Why the bus is not reachable ("" while it is, or before the first try).
    QString failure() const;

    // The verdict on the focused object, within limit (connecting first when needed, inside the same
    // limit). processId: the process whose window has the focus where the display server says so (X11),
    // 0 when unknown; objects of other processes are then never taken for the focus.
    QCoro::Task<AccessibleFocusVerdict> query(qint64 processId = 0,
                                              std::chrono::milliseconds limit = queryLimit);

    // The verdict for an object's role name and state bits (the two 32-bit words of GetState).
    static AccessibleFocusVerdict verdictFor(const QString& role, quint32 statesLow, quint32 statesHigh);

private Q_SLOTS:
    void _onStateChanged(const QDBusMessage& message);

private:
    struct Shared;
    void _begin();
    void _connected(const QDBusConnection& bus);

    QDBusConnection _sessionBus;
    std::shared_ptr<Shared> _shared;
    QString _focusService;
    QString _focusPath;
};

} // namespace tidewick
