#include "platform/linux/accessibility_focus.h"

#include "platform/delivery_delay.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tidewick {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

// The state bits of the accessibility bus that the verdict reads (their numbers in GetState's set).
constexpr int stateActive = 1;
constexpr int stateEditable = 7;
constexpr int stateFocused = 12;
constexpr int stateShowing = 25;
constexpr int stateManagesDescendants = 31;
constexpr int stateReadOnly = 43;

const QString registryService = u"org.a11y.atspi.Registry"_s;
const QString rootPath = u"/org/a11y/atspi/accessible/root"_s;
const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;

// Containers and windows: the focus reported on one of these says nothing about where typed text goes
// (a program that publishes only its window, a canvas drawn by the program itself).
bool isGenericContainer(const QString& role) {
    static const QStringList roles{u"frame"_s,          u"window"_s,           u"dialog"_s,
                                   u"panel"_s,          u"filler"_s,           u"unknown"_s,
                                   u"invalid"_s,        u"redundant object"_s, u"application"_s,
                                   u"canvas"_s,         u"drawing area"_s,     u"embedded component"_s,
                                   u"internal frame"_s, u"scroll pane"_s,      u"viewport"_s,
                                   u"layered pane"_s,   u"root pane"_s,        u"glass pane"_s,
                                   u"desktop frame"_s,  u"section"_s,          u"grouping"_s};
    return roles.contains(role);
}

bool hasState(quint32 low, quint32 high, int bit) {
    return bit < 32 ? (low >> bit) & 1u : (high >> (bit - 32)) & 1u;
}

struct StateSet {
    quint32 low = 0;
    quint32 high = 0;
    bool has(int bit) const { return hasState(low, high, bit); }
};

struct ObjectRef {
    QString service;
    QString path;
};

// What is left of the query's time, at least 1 ms while any is left.
class Deadline {
public:
    explicit Deadline(milliseconds limit) : _limit(limit) { _timer.start(); }
    int remainingMs() const { return int(std::max<qint64>(0, _limit.count() - _timer.elapsed())); }
    bool passed() const { return remainingMs() <= 0; }

private:
    milliseconds _limit;
    QElapsedTimer _timer;
};

QCoro::Task<std::optional<QDBusMessage>> callWithin(QDBusConnection bus, QString service, QString path,
                                                    QString interface, QString method, QVariantList args,
                                                    const Deadline* deadline) {
    // (A call on a connection that has gone would never complete.)
    if (deadline->passed() || !bus.isConnected())
        co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = co_await bus.asyncCall(call, deadline->remainingMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply;
}

std::vector<ObjectRef> objectRefs(const QVariant& value) {
    std::vector<ObjectRef> refs;
    if (!value.canConvert<QDBusArgument>())
        return refs;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(so)")
        return refs;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        refs.push_back({service, path.path()});
    }
    argument.endArray();
    return refs;
}

std::optional<StateSet> stateSet(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"au")
        return std::nullopt;
    std::vector<quint32> words;
    argument.beginArray();
    while (!argument.atEnd()) {
        quint32 word = 0;
        argument >> word;
        words.push_back(word);
    }
    argument.endArray();
    StateSet states;
    if (!words.empty())
        states.low = words[0];
    if (words.size() > 1)
        states.high = words[1];
    return states;
}

// (The arguments of each call are built before its co_await: GCC 12 does not keep temporaries of a
// co_await expression alive across the suspension.)
QCoro::Task<std::optional<StateSet>> statesOf(QDBusConnection bus, ObjectRef object,
                                              const Deadline* deadline) {
    const QString method = QStringLiteral("GetState");
    const QVariantList none;
    const auto reply =
        co_await callWithin(bus, object.service, object.path, accessibleInterface, method, none, deadline);
    if (!reply)
        co_return std::nullopt;
    co_return stateSet(reply->arguments().constFirst());
}

QCoro::Task<std::vector<ObjectRef>> childrenOf(QDBusConnection bus, ObjectRef object,
                                               const Deadline* deadline) {
    const QString method = QStringLiteral("GetChildren");
    const QVariantList none;
    const auto reply =
        co_await callWithin(bus, object.service, object.path, accessibleInterface, method, none, deadline);
    if (!reply)
        co_return std::vector<ObjectRef>{};
    co_return objectRefs(reply->arguments().constFirst());
}

QCoro::Task<QString> roleOf(QDBusConnection bus, ObjectRef object, const Deadline* deadline) {
    const QString method = QStringLiteral("GetRoleName");
    const QVariantList none;
    const auto reply =
        co_await callWithin(bus, object.service, object.path, accessibleInterface, method, none, deadline);
    if (!reply)
        co_return QString();
    co_return reply->arguments().constFirst().toString();
}

// Whether an application's objects may hold the focus: only those of the focus window's process when
// that is known. processIds caches the answers (a bus name is never given to another process).
QCoro::Task<bool> belongsTo(QDBusConnection bus, QHash<QString, qint64>* processIds, QString service,
                            qint64 processId, const Deadline* deadline) {
    if (processId == 0)
        co_return true;
    if (const auto known = processIds->constFind(service); known != processIds->cend())
        co_return *known == processId;
    const QString dbus = QStringLiteral("org.freedesktop.DBus");
    const QVariantList args{QVariant(service)};
    const QString path = QStringLiteral("/org/freedesktop/DBus");
    const QString method = QStringLiteral("GetConnectionUnixProcessID");
    const auto reply = co_await callWithin(bus, dbus, path, dbus, method, args, deadline);
    if (!reply)
        co_return false;
    const qint64 pid = reply->arguments().constFirst().toLongLong();
    processIds->insert(service, pid);
    co_return pid == processId;
}

QCoro::Task<AccessibleFocusVerdict> verdictOf(QDBusConnection bus, ObjectRef object, StateSet states,
                                              const Deadline* deadline) {
    const QString role = co_await roleOf(bus, object, deadline);
    if (role.isEmpty() && deadline->passed())
        co_return AccessibleFocusVerdict{};
    co_return AccessibilityFocus::verdictFor(role, states.low, states.high);
}

// The most objects one query looks at when it walks the trees.
constexpr int walkLimit = 400;

} // namespace

// The connection's progress, shared with the thread that connects (the connection to the bus's socket
// is made synchronously by Qt, and a bus that accepts but never answers must not hold the UI thread).
struct AccessibilityFocus::Shared {
    enum class State { Idle, AskingAddress, Connecting, Connected, Failed };
    State state = State::Idle;
    QString failure;
    QElapsedTimer failedAt;
    QDBusConnection bus{QString()};
    QHash<QString, qint64> processIds;

    // Written by the connecting thread, read on the UI thread once `done` is set.
    struct Attempt {
        std::atomic<bool> done{false};
        QString name;
        std::optional<QDBusConnection> result;
    };
    std::shared_ptr<Attempt> attempt;
};

AccessibilityFocus::AccessibilityFocus(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), _sessionBus(std::move(sessionBus)), _shared(std::make_shared<Shared>()) {}

AccessibilityFocus::~AccessibilityFocus() {
    if (_shared->state == Shared::State::Connected)
        QDBusConnection::disconnectFromBus(_shared->bus.name());
}

bool AccessibilityFocus::reachable() const {
    return _shared->state == Shared::State::Connected;
}

QString AccessibilityFocus::failure() const {
    return _shared->failure;
}

void AccessibilityFocus::_begin() {
    _shared->failure.clear();
    if (!_sessionBus.isConnected()) {
        _shared->state = Shared::State::Failed;
        _shared->failure = u"没有会话总线"_s;
        _shared->failedAt.start();
        return;
    }
    _shared->state = Shared::State::AskingAddress;
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                       u"org.a11y.Bus"_s, u"GetAddress"_s);
    auto* watcher = new QDBusPendingCallWatcher(_sessionBus.asyncCall(call, int(connectLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        const auto fail = [this](const QString& why) {
            _shared->state = Shared::State::Failed;
            _shared->failure = why;
            _shared->failedAt.start();
        };
        if (reply.isError()) {
            const QString name = reply.error().name();
            if (name == u"org.freedesktop.DBus.Error.Disconnected"_s)
                fail(u"没有会话总线"_s);
            else if (name == u"org.freedesktop.DBus.Error.NoReply"_s ||
                     name == u"org.freedesktop.DBus.Error.Timeout"_s)
                fail(u"会话总线未在时限内回答无障碍总线地址"_s);
            else if (name == u"org.freedesktop.DBus.Error.ServiceUnknown"_s)
                fail(u"会话总线上没有无障碍总线"_s);
            else
                fail(u"无障碍总线地址不可用："_s + name);
            return;
        }
        const QString address = reply.value();
        if (address.isEmpty()) {
            fail(u"无障碍总线地址为空"_s);
            return;
        }
        static int attempts = 0;
        auto attempt = std::make_shared<Shared::Attempt>();
        attempt->name = u"tidewick-accessibility-"_s + QString::number(++attempts);
        _shared->attempt = attempt;
        _shared->state = Shared::State::Connecting;
        std::thread([attempt, address] {
            attempt->result = QDBusConnection::connectToBus(address, attempt->name);
            attempt->done.store(true, std::memory_order_release);
        }).detach();
    });
}

void AccessibilityFocus::_connected(const QDBusConnection& bus) {
    _shared->state = Shared::State::Connected;
    _shared->bus = bus;
    // Toolkits publish focus changes only while someone has asked the registry for them.
    _shared->bus.connect(QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"StateChanged"_s, this,
                         SLOT(_onStateChanged(QDBusMessage)));
    QDBusMessage registration = QDBusMessage::createMethodCall(
        registryService, u"/org/a11y/atspi/registry"_s, u"org.a11y.atspi.Registry"_s, u"RegisterEvent"_s);
    registration.setArguments({u"object:state-changed:focused"_s});
    _shared->bus.asyncCall(registration, int(connectLimit.count()));
}

void AccessibilityFocus::_onStateChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != u"focused"_s)
        return;
    if (args.at(1).toInt() == 1) {
        _focusService = message.service();
        _focusPath = message.path();
    } else if (_focusService == message.service() && _focusPath == message.path()) {
        _focusService.clear();
        _focusPath.clear();
    }
}

QCoro::Task<bool> AccessibilityFocus::connectBus(milliseconds limit) {
    const Deadline deadline(limit);
    const std::shared_ptr<Shared> shared = _shared;
    QPointer<AccessibilityFocus> self(this);
    if (shared->state == Shared::State::Connected && !shared->bus.isConnected()) {
        // The bus went away (its daemon ended): connect anew.
        QDBusConnection::disconnectFromBus(shared->bus.name());
        shared->bus = QDBusConnection(QString());
        shared->processIds.clear();
        _focusService.clear();
        _focusPath.clear();
        shared->state = Shared::State::Idle;
    }
    // A missing bus is asked for again, but not by every delivery.
    if (shared->state == Shared::State::Idle ||
        (shared->state == Shared::State::Failed && shared->failedAt.elapsed() > 30000))
        _begin();
    while (!deadline.passed()) {
        if (shared->state == Shared::State::Connecting &&
            shared->attempt->done.load(std::memory_order_acquire)) {
            const std::shared_ptr<Shared::Attempt> attempt = std::exchange(shared->attempt, nullptr);
            if (attempt->result && attempt->result->isConnected()) {
                _connected(*attempt->result);
            } else {
                const QString why = attempt->result ? attempt->result->lastError().message() : QString();
                QDBusConnection::disconnectFromBus(attempt->name);
                shared->state = Shared::State::Failed;
                shared->failure =
                    u"无法连接无障碍总线"_s + (why.isEmpty() ? QString() : u"（"_s + why + u"）"_s);
                shared->failedAt.start();
            }
        }
        if (shared->state == Shared::State::Connected || shared->state == Shared::State::Failed)
            break;
        co_await waitWithoutBlocking(milliseconds(2));
        if (!self)
            co_return false;
    }
    if (shared->state == Shared::State::AskingAddress || shared->state == Shared::State::Connecting)
        shared->failure = u"无障碍总线未在时限内连接"_s;
    co_return shared->state == Shared::State::Connected;
}

AccessibleFocusVerdict AccessibilityFocus::verdictFor(const QString& role, quint32 statesLow,
                                                      quint32 statesHigh) {
    if (!hasState(statesLow, statesHigh, stateFocused))
        return {};
    const QString shown = role.isEmpty() ? u"unknown"_s : role;
    if (role == u"terminal"_s)
        return {AccessibleFocusVerdict::Kind::Editable, role, u"焦点控件为终端 role=terminal"_s};
    const bool readOnly = hasState(statesLow, statesHigh, stateReadOnly);
    if (hasState(statesLow, statesHigh, stateEditable) && !readOnly)
        return {AccessibleFocusVerdict::Kind::Editable, role, u"焦点控件可编辑 role="_s + shown};
    if (readOnly)
        return {AccessibleFocusVerdict::Kind::NotEditable, role, u"焦点控件只读 role="_s + shown};
    if (role.isEmpty() || isGenericContainer(role))
        return {};
    return {AccessibleFocusVerdict::Kind::NotEditable, role, u"焦点控件不可编辑 role="_s + shown};
}

QCoro::Task<AccessibleFocusVerdict> AccessibilityFocus::query(qint64 processId, milliseconds limit) {
    const Deadline deadline(limit);
    QPointer<AccessibilityFocus> self(this);
    const std::shared_ptr<Shared> shared = _shared;
    if (shared->state != Shared::State::Connected || !shared->bus.isConnected()) {
        const bool connected = co_await connectBus(milliseconds(deadline.remainingMs()));
        if (!connected || !self)
            co_return AccessibleFocusVerdict{};
    }
    const QDBusConnection bus = shared->bus;

    // The object that last gained the focus, if it still has it.
    if (!_focusService.isEmpty()) {
        const ObjectRef last{_focusService, _focusPath};
        const bool ours = co_await belongsTo(bus, &shared->processIds, last.service, processId, &deadline);
        if (ours) {
            const std::optional<StateSet> states = co_await statesOf(bus, last, &deadline);
            if (states && states->has(stateFocused)) {
                const AccessibleFocusVerdict verdict = co_await verdictOf(bus, last, *states, &deadline);
                co_return verdict;
            }
        }
        if (!self)
            co_return AccessibleFocusVerdict{};
    }

    // Else the trees: the applications, their active windows, and down through what is showing.
    const ObjectRef root{registryService, rootPath};
    const std::vector<ObjectRef> applications = co_await childrenOf(bus, root, &deadline);
    int visited = 0;
    for (const ObjectRef& application : applications) {
        if (deadline.passed() || !self)
            break;
        const bool ours =
            co_await belongsTo(bus, &shared->processIds, application.service, processId, &deadline);
        if (!ours)
            continue;
        std::vector<ObjectRef> windows = co_await childrenOf(bus, application, &deadline);
        std::vector<std::pair<ObjectRef, StateSet>> pending;
        std::vector<std::pair<ObjectRef, StateSet>> inactive;
        for (const ObjectRef& window : windows) {
            const auto states = co_await statesOf(bus, window, &deadline);
            if (!states)
                continue;
            if (states->has(stateFocused)) {
                const AccessibleFocusVerdict verdict = co_await verdictOf(bus, window, *states, &deadline);
                co_return verdict;
            }
            (states->has(stateActive) ? pending : inactive).push_back({window, *states});
        }
        // Without the display server's word on the process, only an active window can hold the focus.
        if (pending.empty() && processId != 0)
            pending = std::move(inactive);
        while (!pending.empty() && !deadline.passed() && visited < walkLimit) {
            const ObjectRef node = pending.back().first;
            const bool manages = pending.back().second.has(stateManagesDescendants);
            pending.pop_back();
            if (manages)
                continue;
            const std::vector<ObjectRef> children = co_await childrenOf(bus, node, &deadline);
            for (auto it = children.rbegin(); it != children.rend() && !deadline.passed(); ++it) {
                ++visited;
                const auto states = co_await statesOf(bus, *it, &deadline);
                if (!states)
                    continue;
                if (states->has(stateFocused)) {
                    const AccessibleFocusVerdict verdict = co_await verdictOf(bus, *it, *states, &deadline);
                    co_return verdict;
                }
                if (states->has(stateShowing))
                    pending.push_back({*it, *states});
            }
        }
    }
    co_return AccessibleFocusVerdict{};
}

} // namespace tidewick
