#pragma once

#include "core/paste_rules.h"
#include "core/typing_stop.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tidewick {

// What frame handling asks of one local delivery.
struct DeliveryOptions {
    QString pasteShortcut = QStringLiteral("ctrl_shift_v"); // "ctrl_v" or anything else for Ctrl+Shift+V
    bool autoEnter = false;
    bool manualCopy = false;
    // Type the text key by key instead of pasting it (the clipboard is written all the same).
    bool typeText = false;
    // Mark the clipboard content so that clipboard history, cloud clipboard and clipboard managers
    // leave it out.
    bool keepOutOfClipboardHistory = true;
    // Asked between bursts of typed keys: anything but TypingStop::NotStopped stops the typing, and the
    // failure says why.
    std::function<TypingStop()> interrupted;
    // Programs that need another chord, typing or only the clipboard (see core/paste_rules.h); a
    // processor that can tell the program in front follows the first rule that matches it.
    QList<PasteRule> pasteRules;
    // After an auto-paste into a control known to take text, the clipboard gets back what it held
    // before, once the target has read the text (where the platform can tell when; see
    // docs/delivery.md). Never after a manual copy, typing, or a paste that was not confirmed.
    bool restoreClipboard = false;
    // Told later, once, what became of that restore: a line for the run log, and whether it is a
    // warning. Called on the UI thread, possibly after process() completed.
    std::function<void(bool warning, QString line)> restoreNote;
};

// What one local delivery did.
struct DeliveryResult {
    bool clipboardWritten = false;
    bool manualCopy = false;
    bool focusUncertain = false;
    QString detail;
    // Keys were sent, and the focused control is known to take no text (a button, a read-only field);
    // focusUncertain is set too.
    bool focusNotEditable = false;
    // Which chord (or typing) went out and why, for the run log ("按规则 class=XTerm（内置）使用
    // Shift+Insert", "按终端设置使用 Ctrl+V"); "" when no keys were meant to go out.
    QString pasteNote;

    bool operator==(const DeliveryResult&) const = default;
};

// A local delivery failure; its text form is the Chinese message alone. A failure after which the
// text is on the clipboard for the user to paste by hand carries the reason to tell the user.
class DeliveryException : public std::exception {
public:
    explicit DeliveryException(QString message, QString manualPasteReason = {})
        : _message(std::move(message)), _manualPasteReason(std::move(manualPasteReason)),
          _utf8(_message.toStdString()) {}
    const QString& message() const { return _message; }
    // Non-empty: the text is on the clipboard and the user is asked to paste it, with this reason.
    const QString& manualPasteReason() const { return _manualPasteReason; }
    QString toString() const { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

private:
    QString _message;
    QString _manualPasteReason;
    std::string _utf8;
};

// Puts one received text where the user is working.
class DeliveryProcessor {
public:
    virtual ~DeliveryProcessor() = default;
    // Completes with the result or throws DeliveryException.
    virtual QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) = 0;
    // Lines for the run log at start-up that say how deliveries will reach the desktop; none by default.
    virtual QCoro::Task<QStringList> startupReport() { co_return QStringList(); }
    // The program whose window is in front now, as far as the platform tells (for a paste rule the
    // user adds for it); nothing by default. Quick and local: never waits on another program.
    virtual PasteTarget programInFront() { return {}; }
    // Why this desktop cannot give the clipboard back after a paste (options.restoreClipboard); ""
    // when it can.
    virtual QString clipboardRestoreLimit() const { return {}; }
};

} // namespace tidewick
