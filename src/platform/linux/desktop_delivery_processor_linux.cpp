/*
 * Routes deliveries, clipboard writes and status questions to the X11 or the Wayland
 * implementation. The backend is worked out anew on each call from the environment, while the
 * processor behind it is created on first need and then kept in _platform. Code that casts
 * _platform to a concrete class therefore relies on the backend choice staying the same for the
 * life of the object. One accessibility object is shared between that processor and the startup
 * report.
 */
#include "platform/desktop_delivery_processor.h"

#include "platform/linux/accessibility_focus.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/wayland_delivery_processor.h"
#include "platform/linux/x11_delivery_processor.h"

#include <QDir>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

enum class Backend { X11, Wayland, Unknown };

// An explicit setting wins over the detected session, ignoring case: "X11" gives X11 even in a
// Wayland session. Empty or "auto" follows the session type, and another value such as "foo" gives
// Unknown instead of a silent guess.
Backend backendFor(const DesktopEnvironment& environment) {
    const QString backend = environment.clipboardBackend().toLower();
    if (backend == u"x11")
        return Backend::X11;
    if (backend == u"wayland")
        return Backend::Wayland;
    if (!backend.isEmpty() && backend != u"auto")
        return Backend::Unknown;
    return environment.isWaylandSession() ? Backend::Wayland : Backend::X11;
}

DeliveryException unknownBackend(const DesktopEnvironment& environment) {
    return DeliveryException(u"不支持的剪贴板后端 TIDEWICK_CLIPBOARD_BACKEND="_s +
                             environment.clipboardBackend());
}

// Anything but X11 ends up as Wayland here, so callers must have ruled out Unknown beforehand.
std::unique_ptr<DeliveryProcessor> makePlatform(Backend backend, const DesktopEnvironment& environment,
                                                const QString& stateFolder,
                                                std::shared_ptr<AccessibilityFocus> accessibility) {
    if (backend == Backend::X11)
        return std::make_unique<X11DeliveryProcessor>(environment.display(), DeliveryDelays{},
                                                      std::move(accessibility));
    WaylandDeliveryProcessor::Settings settings;
    settings.accessibility = std::move(accessibility);
    settings.waylandDisplay = environment.waylandDisplay();
    // Without a state folder the token path keeps its default from Settings.
    if (!stateFolder.isEmpty())
        settings.portalTokenPath = QDir(stateFolder).filePath(u"remote-desktop-token"_s);
    return std::make_unique<WaylandDeliveryProcessor>(std::move(settings));
}

// Whether the focused control of other programs can be asked about (on X11 and Wayland alike).
QCoro::Task<QString> accessibilityLine(std::shared_ptr<AccessibilityFocus> accessibility) {
    // The shared pointer is taken by value, so the object outlives this suspension. The wait is
    // bounded by connectBus's default limit of one second, and failing to connect only changes the
    // wording of the line.
    const bool reachable = co_await accessibility->connectBus();
    if (reachable)
        co_return u"无障碍总线: 可用，自动粘贴前确认焦点控件是否可编辑"_s;
    co_return u"无障碍总线: 不可用（"_s + accessibility->failure() + u"），无法确认焦点控件是否可编辑"_s;
}

} // namespace

// The accessibility object exists from the start, unlike the processor, so a bus connection made
// for the startup report also serves later deliveries.
DesktopDeliveryProcessor::DesktopDeliveryProcessor(DesktopEnvironment environment, QString stateFolder)
    : _environment(std::move(environment)), _stateFolder(std::move(stateFolder)),
      _accessibility(std::make_shared<AccessibilityFocus>()) {}

DesktopDeliveryProcessor::~DesktopDeliveryProcessor() = default;

QCoro::Task<DeliveryResult> DesktopDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    const Backend backend = backendFor(_environment);
    // Checked before a processor is made, so an unsupported setting fails each delivery with its
    // value in the message and leaves _platform empty.
    if (backend == Backend::Unknown)
        throw unknownBackend(_environment);
    if (!_platform)
        _platform = makePlatform(backend, _environment, _stateFolder, _accessibility);
    co_return co_await _platform->process(std::move(text), deliveryId, std::move(options));
}

QCoro::Task<void> DesktopDeliveryProcessor::writeClipboard(QString text, bool keepOutOfHistory) {
    const Backend backend = backendFor(_environment);
    if (backend == Backend::Unknown)
        throw unknownBackend(_environment);
    // The X11 path writes through Qt directly and needs no processor; only Wayland goes on to
    // create one.
    if (backend == Backend::X11) {
        co_await writeQtClipboard(std::move(text), keepOutOfHistory);
        co_return;
    }
    if (!_platform)
        _platform = makePlatform(backend, _environment, _stateFolder, _accessibility);
    // The cast is valid because X11 and Unknown have already left, so _platform was made by the
    // Wayland branch of makePlatform.
    co_await static_cast<WaylandDeliveryProcessor*>(_platform.get())
        ->writeClipboard(std::move(text), keepOutOfHistory);
}

PasteTarget DesktopDeliveryProcessor::programInFront() {
    // Wayland and an unsupported setting both yield an empty target, without an exception.
    if (backendFor(_environment) != Backend::X11)
        return {};
    if (!_platform)
        _platform = makePlatform(Backend::X11, _environment, _stateFolder, _accessibility);
    return static_cast<X11DeliveryProcessor*>(_platform.get())->programInFront();
}

QString DesktopDeliveryProcessor::clipboardHistoryHintLimit() const {
    // Before the first Wayland processor exists there is nothing to ask, so empty here can also
    // mean "not known yet".
    if (backendFor(_environment) != Backend::Wayland || !_platform)
        return {};
    return static_cast<const WaylandDeliveryProcessor*>(_platform.get())->clipboardHistoryHintLimit();
}

QString DesktopDeliveryProcessor::clipboardRestoreLimit() const {
    const Backend backend = backendFor(_environment);
    if (backend == Backend::X11)
        return {};
    if (backend == Backend::Wayland) {
        // An existing processor answers for itself. Otherwise the static check needs only the
        // display name, which lets this const method answer without creating one.
        if (_platform)
            return _platform->clipboardRestoreLimit();
        return WaylandDeliveryProcessor::clipboardRestoreLimitFor(_environment.waylandDisplay());
    }
    // Only Unknown gets here: it reports a limit as text where process would throw.
    return u"此桌面上无法得知目标何时读取了文本，文本留在剪贴板"_s;
}

QCoro::Task<QStringList> DesktopDeliveryProcessor::startupReport() {
    QStringList lines{u"会话类型: "_s + _environment.sessionTypeLabel()};
    const Backend backend = backendFor(_environment);
    // The exception is built only for its message and not thrown, so the report still returns the
    // session type and the reason no delivery is possible.
    if (backend == Backend::Unknown) {
        lines.append(u"投递方式: 无（"_s + unknownBackend(_environment).message() + u"）"_s);
        co_return lines;
    }
    if (backend == Backend::X11) {
        lines.append(u"投递方式: X11 剪贴板 + XTEST 按键"_s);
        // Awaited into a local before it is appended; X11 needs no processor for its report.
        const QString accessibility = co_await accessibilityLine(_accessibility);
        lines.append(accessibility);
        co_return lines;
    }
    // The same processor serves the deliveries, so the path logged is the path used.
    if (!_platform)
        _platform = makePlatform(backend, _environment, _stateFolder, _accessibility);
    auto* wayland = static_cast<WaylandDeliveryProcessor*>(_platform.get());
    const WaylandDeliveryPlan plan = co_await wayland->plan();
    lines.append(u"投递方式: "_s + plan.description());
    // An empty limit means there is nothing to warn about, so the line is left out.
    if (const QString limit = wayland->clipboardHistoryHintLimit(); !limit.isEmpty())
        lines.append(u"不留剪贴板历史: 此桌面无法实现（"_s + limit + u"）"_s);
    const QString accessibility = co_await accessibilityLine(_accessibility);
    lines.append(accessibility);
    co_return lines;
}

} // namespace tidewick
