#include "platform/color_scheme_watcher.h"

namespace tidewick {

void ColorSchemeWatcher::setPreference(ColorSchemePreference preference) {
    if (preference == _preference) {
        return;
    }
    _preference = preference;
    emit preferenceChanged(preference);
}

} // namespace tidewick
