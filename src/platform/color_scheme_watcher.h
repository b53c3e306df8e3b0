#pragma once

// The desktop's light/dark preference and its changes while the program runs, so that the
// "follow the system" theme follows it. One implementation per platform: the freedesktop portal's
// appearance setting on Linux (portal_color_scheme_watcher.h), the personalisation setting on
// Windows (app/system_color_scheme.cpp).
//
//   auto watcher = createSystemColorSchemeWatcher();
//   connect(watcher.get(), &ColorSchemeWatcher::preferenceChanged, this, [](ColorSchemePreference p) {
//       ... // re-theme when following the system
//   });

#include <QObject>

namespace tidewick {

enum class ColorSchemePreference {
    Unknown, // not said (yet), or no preference: the caller keeps its own guess
    Light,
    Dark,
};

class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(QObject* parent = nullptr) : QObject(parent) {}

    ColorSchemePreference preference() const { return _preference; }

signals:
    void preferenceChanged(ColorSchemePreference preference);

protected:
    // Stores the preference; preferenceChanged follows when it differs from the stored one.
    void setPreference(ColorSchemePreference preference);

private:
    ColorSchemePreference _preference = ColorSchemePreference::Unknown;
};

} // namespace tidewick
