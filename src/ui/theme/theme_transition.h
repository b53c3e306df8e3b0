#pragma once

#include <functional>

class QWidget;

namespace tidewick {

// Runs `apply` (which changes the theme) and cross-fades the window from its old look to the new
// one over `durationMs`. Widgets cannot interpolate a style sheet, so the old frame is kept as a
// picture on top and faded out. A hidden window just gets the new theme.
void crossFadeThemeChange(QWidget* window, const std::function<void()>& apply, int durationMs = 200);

} // namespace tidewick
