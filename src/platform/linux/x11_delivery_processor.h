#pragma once

#include "core/delivery_processor.h"
#include "platform/delivery_delay.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace tidewick {

class AccessibilityFocus;
class ClipboardRestore;

// The verdict on the control that has the keyboard focus.
struct X11FocusResult {
    bool editable = false;
    QString reason;
    // The process of the focus window's top-level window (_NET_WM_PID), 0 when it does not say.
    qint64 processId = 0;

    bool operator==(const X11FocusResult&) const = default;
};

// Delivery on an X11 desktop: the text goes to the clipboard through Qt (this long-running process
// keeps ownership and answers paste requests), the keys through the XTEST extension, and the focus is
// inspected through Xlib (the focus window and the WM_CLASS of it or its nearest ancestor).
//
// X11 cannot tell whether the focused widget inside another program's window accepts text: a text
// field of this process itself (a widget that takes input) is known editable, and for other programs
// the accessibility bus is asked (within its limit, while the wait before the chord runs) about the
// focused object of the focus window's process. Editable there: confirmed. Focused but taking no text:
// the keys are sent all the same and the result carries focusUncertain and focusNotEditable with the
// bus's reason. No answer: focusUncertain with the reason naming the window's class.
//
// The paste rules of the options (core/paste_rules.h) are matched against the focus window's WM_CLASS
// (class and instance) and its program's file name (_NET_WM_PID, /proc): a rule may choose the other
// chord, Shift+Insert (the text is then put on the PRIMARY selection as well, which is what xterm
// pastes), typing, or the clipboard alone. The result's pasteNote says which and why.
//
// With options.restoreClipboard, the clipboard's content is read (in all its formats, within
// snapshotLimit, off the event loop) before the text replaces it, and after a Ctrl+V or Ctrl+Shift+V
// into a control known to take text it is given back once the target has read the text
// (platform/linux/x11_clipboard_restore.h): within 2 s, and only while the clipboard still holds
// our text. A newer delivery carries the earlier content on. options.restoreNote tells the outcome.
//
// Before the keys, modifiers the user still holds get up to modifierWait to come up; what is still down
// then is released. The keys go only to the focus window of the moment the delivery began, and only
// within staleKeysMs of it (platform/delivery_target.h): otherwise the delivery fails with the text on
// the clipboard and the reason to paste by hand; the same before Enter. The typing mode sends each
// character as a key: symbols the active layout group has on the level that no modifier or Shift alone
// selects are typed with their key (and Shift), the others are put on the spare key codes (each keeps
// its code while the typing lasts, as long as there are codes enough) and taken off again when the
// typing ends; a line break is Shift+Return. Each burst first asks options.interrupted, checks that the
// focus is still the window typing began in, and follows a switch of the layout group.
class X11DeliveryProcessor final : public DeliveryProcessor {
public:
    // displayName "" means the DISPLAY of the environment. The connection is opened on first need.
    // accessibility: asked about other programs' focused controls (none: they stay uncertain).
    explicit X11DeliveryProcessor(QString displayName = {}, DeliveryDelays delays = {},
                                  std::shared_ptr<AccessibilityFocus> accessibility = nullptr);
    ~X11DeliveryProcessor() override;
    X11DeliveryProcessor(const X11DeliveryProcessor&) = delete;
    X11DeliveryProcessor& operator=(const X11DeliveryProcessor&) = delete;

    // Throws DeliveryException: clipboard unavailable, no X display, no XTEST, a failed key event (the
    // rest of the keys are not sent, and every key already pressed is released first).
    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;

    // The focus of this moment; throws DeliveryException only when there is no X display.
    X11FocusResult detectFocus();
    // The program of the focus window (WM_CLASS class and instance, its file name); nothing without a
    // display.
    PasteTarget programInFront() override;

    // Typing: characters per burst, the pause between bursts, the wait for held modifiers and how
    // often it looks, the pause before borrowed key symbols leave the keyboard map, and the pause before
    // a spare key code takes another symbol.
    static constexpr size_t burstCharacters = 32;
    static constexpr std::chrono::milliseconds typingPause{10};
    static constexpr std::chrono::milliseconds modifierWait{500};
    static constexpr std::chrono::milliseconds modifierPoll{10};
    static constexpr std::chrono::milliseconds restoreDelay{200};
    static constexpr std::chrono::milliseconds remapSettle{200};
    // The longest wait for the clipboard's earlier content before a delivery writes it.
    static constexpr std::chrono::milliseconds snapshotLimit{250};

private:
    class Connection;
    // The class of this process's focused text-taking widget when the X focus is in its window, else "".
    QString ownEditableFocus(const QList<unsigned long>& focusChain) const;
    Connection& connection();

    QString _displayName;
    DeliveryDelays _delays;
    std::shared_ptr<AccessibilityFocus> _accessibility;
    std::unique_ptr<Connection> _connection;
    PasteTarget _lastTarget;                    // the program of the focus window detectFocus() saw last
    std::unique_ptr<ClipboardRestore> _restore; // the restore of the last delivery, while it waits
};

} // namespace tidewick
