/*
 * Holds one message and a flag telling whether an unreachable service caused it, so that
 * clearUnreachable() can remove that kind alone.
 */
#include "core/error_message.h"

#include "core/errors.h"

namespace tidewick {

void ErrorMessage::set(const QString& text) {
    _unreachable = false;
    if (text == _text) {
        return;
    }
    _text = text;
    Q_EMIT changed(_text);
}

void ErrorMessage::setFailure(const QString& text, const std::exception& error) {
    set(text);
    // Assigned after set(), which resets the flag even when the text is unchanged.
    _unreachable = !text.isEmpty() && (dynamic_cast<const TimeoutError*>(&error) != nullptr ||
                                       dynamic_cast<const ConnectionError*>(&error) != nullptr);
}

void ErrorMessage::clearUnreachable() {
    if (_unreachable) {
        clear();
    }
}

} // namespace tidewick
