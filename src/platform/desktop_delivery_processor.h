#pragma once

#include "core/clipboard_writer.h"
#include "core/delivery_processor.h"
#include "platform/desktop_environment.h"

#include <memory>

namespace tidewick {

class AccessibilityFocus;

// The receiver's delivery processor: hands every call to the platform's processor.
// Windows: a fresh WindowsDeliveryProcessor per call (the environment is not consulted).
// Linux: on a Wayland session (WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland") the Wayland
// processor, else the X11 processor. TIDEWICK_CLIPBOARD_BACKEND "x11" or "wayland" forces one of them
// ("" and "auto" choose by the session); any other value fails every call with a DeliveryException.
//
// It is also the program's one clipboard writer: the copy buttons write through the same platform
// processor, and so the same path, as the deliveries.
class DesktopDeliveryProcessor final : public DeliveryProcessor, public ClipboardWriter {
public:
    // stateFolder: the receiver's state folder, where a Wayland desktop's remote-desktop permission is
    // kept ("" keeps none).
    explicit DesktopDeliveryProcessor(DesktopEnvironment environment = DesktopEnvironment::current(),
                                      QString stateFolder = {});
    ~DesktopDeliveryProcessor() override;
    DesktopDeliveryProcessor(const DesktopDeliveryProcessor&) = delete;
    DesktopDeliveryProcessor& operator=(const DesktopDeliveryProcessor&) = delete;

    const DesktopEnvironment& environment() const { return _environment; }

    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;
#ifndef Q_OS_WIN
    // The session type, the delivery path chosen for it and, where the clipboard path cannot carry
    // the mark that keeps texts out of clipboard history, a line that says so.
    QCoro::Task<QStringList> startupReport() override;
#endif

    // Windows and X11 name the program in front; Wayland cannot.
    PasteTarget programInFront() override;
    // Only the X11 and Windows paths can tell when the target has read the text.
    QString clipboardRestoreLimit() const override;

    QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory) override;
    QString clipboardHistoryHintLimit() const override;

private:
    DesktopEnvironment _environment;
    QString _stateFolder;
    std::unique_ptr<DeliveryProcessor> _platform; // kept across calls where the platform holds a connection
    std::shared_ptr<AccessibilityFocus> _accessibility; // Linux: asked about other programs' focus
};

} // namespace tidewick
