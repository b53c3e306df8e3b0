#pragma once

#include "core/delivery_processor.h"
#include "platform/delivery_delay.h"
#include "platform/linux/remote_desktop_portal.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tidewick {

class AccessibilityFocus;
class WaylandClipboardRestore;
struct WaylandClipboardTools;

// How keys reach the focused window of a Wayland session.
enum class WaylandKeyPath {
    VirtualKeyboard,     // wlroots compositors: wtype over the virtual-keyboard protocol
    RemoteDesktopPortal, // GNOME, KDE: the freedesktop remote-desktop portal
    None,                // no way: the text is only copied and the user is told why
};

// The delivery path chosen for a Wayland session.
struct WaylandDeliveryPlan {
    WaylandKeyPath keys = WaylandKeyPath::None;
    bool dataControl = false; // the clipboard goes through wl-copy (the compositor's data-control protocol)
    QString reason;           // for None: why no keys can be sent (shown to the user)
    QString wtype;            // program paths found on PATH
    QString wlCopy;
    QString wlPaste;
    uint portalVersion = 0;

    // One line for the run log.
    QString description() const;
};

// Delivery on a Wayland session, where XTEST reaches only XWayland windows. The text goes to the
// clipboard through wl-copy where the compositor offers the data-control protocol (else through Qt's
// clipboard), and the paste chord through wtype on wlroots compositors or through the remote-desktop
// portal elsewhere. Where no path exists the text is only copied and the result says why, so that the
// user is asked to paste by hand; a delivery never claims keys that could not be sent.
//
// The external tools get the text on standard input only and fixed arguments, run without a shell, and
// their exit status decides success.
class WaylandDeliveryProcessor final : public DeliveryProcessor {
public:
    struct Settings {
        QString waylandDisplay;  // "" uses the environment's
        QString portalTokenPath; // where the portal's restore token is kept ("" keeps none)
        QDBusConnection bus = QDBusConnection::sessionBus();
        DeliveryDelays delays;
        std::chrono::milliseconds toolLimit{10'000};
        std::chrono::milliseconds consentLimit{120'000};
        // Asked about the focused control while the keys go out (none: every auto-paste is uncertain).
        std::shared_ptr<AccessibilityFocus> accessibility;
    };

    explicit WaylandDeliveryProcessor(Settings settings);
    ~WaylandDeliveryProcessor() override;
    WaylandDeliveryProcessor(const WaylandDeliveryProcessor&) = delete;
    WaylandDeliveryProcessor& operator=(const WaylandDeliveryProcessor&) = delete;

    // Looks at what the compositor, the installed tools and the desktop's portal offer; asks no one.
    static QCoro::Task<WaylandDeliveryPlan> choosePlan(QString waylandDisplay, QDBusConnection bus);

    // The plan in force: chosen on first need and kept once a key path was found ("none" is looked
    // for again, so that a compositor or portal that comes up later is used).
    QCoro::Task<WaylandDeliveryPlan> plan();

    // Throws DeliveryException: the clipboard could not be written, a tool failed or timed out, the
    // portal's question was declined or not answered. The text is on the clipboard in every failure
    // after the clipboard step.
    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;

    // The clipboard step of a delivery alone (the copy buttons), on the path of the plan in force:
    // wl-copy read back with wl-paste, or Qt's clipboard checked with wl-paste, since a compositor
    // refuses a selection from a client without focus while Qt still believes it holds it. A failed
    // try is repeated for up to clipboardRetryLimit. Throws DeliveryException.
    QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory);

    // Why the mark that keeps texts out of clipboard history cannot be carried: wl-copy offers the
    // text under one type only. "" on Qt's clipboard, and before a plan was chosen.
    QString clipboardHistoryHintLimit() const;

    // Why the clipboard cannot be given back after a paste: "" with the plan in force when it pastes
    // through wtype and writes through wl-copy (whose paste-once run tells when the target has read
    // the text). Before a plan was chosen, what the compositor and the tools on PATH offer.
    QString clipboardRestoreLimit() const override;
    static QString clipboardRestoreLimitFor(const QString& waylandDisplay);

private:
    struct ClipboardTry {
        QString failure; // "" when the clipboard holds the text
        bool worthRepeating = true;
    };
    QCoro::Task<void> writeClipboardOn(WaylandDeliveryPlan plan, QString text, bool keepOutOfHistory);
    QCoro::Task<ClipboardTry> tryClipboard(WaylandDeliveryPlan plan, QString text, bool keepOutOfHistory);
    // Types the text with wtype in runs of a few hundred characters; throws DeliveryException when a
    // newer message interrupts it or a run fails, saying how much was typed.
    QCoro::Task<void> typeWithWtype(QString wtype, QString text, DeliveryOptions options);
    QCoro::Task<QByteArray> runTool(QString program, QStringList arguments, QByteArray input);
    QCoro::Task<void> sendPortalKeys(QList<quint32> keysyms);

    // How a tool runs here: the environment naming the compositor and the time limit; with the
    // plan's wl-clipboard paths.
    WaylandClipboardTools toolRun() const;
    WaylandClipboardTools toolsOf(const WaylandDeliveryPlan& plan) const;

    Settings _settings;
    std::optional<WaylandDeliveryPlan> _plan;
    std::unique_ptr<RemoteDesktopPortal> _portal;
    std::unique_ptr<WaylandClipboardRestore> _restore;
    std::unique_ptr<QProcess> _holder; // a watched wl-copy kept where nothing could replace it
};

} // namespace tidewick
