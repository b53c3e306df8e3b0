#pragma once

#include <QString>

namespace tidewick {

// Puts the text on the clipboard of this process's own display connection (X11, or Qt's Wayland
// clipboard); with keepOutOfHistory it carries the hint that clipboard managers honour for
// password managers. Throws DeliveryException when the clipboard cannot be had or kept.
void writeQtClipboard(const QString& text, bool keepOutOfHistory);

} // namespace tidewick
