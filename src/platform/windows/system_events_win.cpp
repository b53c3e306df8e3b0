// Wake-ups on Windows: the power broadcasts of a message-only window of the UI thread (Qt's event
// loop handles its messages).
#include "platform/system_events.h"
#include "platform/win32/power_events.h"

#include <QMetaObject>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Owns the window for as long as the events live.
class PowerEventsHolder final : public QObject {
public:
    explicit PowerEventsHolder(SystemEvents& events)
        : QObject(&events), _window([target = &events](win32::PowerChange change) {
              if (change == win32::PowerChange::Resumed) {
                  Q_EMIT target->resumed();
              }
          }) {}
    const win32::PowerEventWindow& window() const { return _window; }

private:
    win32::PowerEventWindow _window;
};

} // namespace

void watchPowerEvents(SystemEvents& events) {
    auto* holder = new PowerEventsHolder(events);
    if (holder->window().window() && holder->window().notified()) {
        return;
    }
    const QString line =
        u"无法得知系统何时从睡眠中唤醒（系统错误 %1），唤醒后将按心跳与重连计时发现连接问题"_s.arg(
            holder->window().error());
    SystemEvents* target = &events;
    QMetaObject::invokeMethod(
        target, [target, line] { Q_EMIT target->unavailable(line); }, Qt::QueuedConnection);
}

} // namespace tidewick
