#include "core/error_message.h"

namespace tidewick {

void ErrorMessage::set(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    Q_EMIT changed(_text);
}

} // namespace tidewick
