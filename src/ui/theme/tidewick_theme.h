#pragma once

// The receiver's look: seven colour tokens for light and dark, and the theme built from them
// (a QPalette, a generated style sheet and the tokens themselves for custom painting).
//
// Screens use it like this:
//   - read colours for custom painting with `TidewickTokens::of(this)` inside paintEvent, so a theme
//     change (which repaints everything) is picked up without any bookkeeping;
//   - mark widgets with the role properties below instead of writing colours into their own style
//     sheets: `label->setProperty("twRole", "secondary")`, a QFrame with twRole "card", and so on;
//   - give buttons one of the shared looks with `setTwButtonStyle` (ui/kit/controls.h).
//
// Role properties understood by the generated style sheet:
//   QLabel    twRole = "secondary" | "title" | "heading" | "danger" | "accent"
//   QFrame    twRole = "card" | "panel" | "divider" | "banner-error"
//   QWidget   twRole = "page" (background-coloured page)

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace tidewick {

enum class ThemeBrightness { Light, Dark };

// What the user chose with the header's theme button; stored as "system", "light" or "dark".
enum class ThemeMode { System, Light, Dark };

QString themeModeName(ThemeMode mode);
// "light" and "dark" give their mode; anything else (also unreadable content) follows the system.
ThemeMode themeModeFromString(const QString& text);
// system → light → dark → system.
ThemeMode nextThemeMode(ThemeMode mode);

class TidewickTokens {
public:
    QColor background;    // page and app-bar background
    QColor surface;       // cards, panels, input surfaces
    QColor border;        // outlines, dividers, input borders
    QColor textPrimary;   // main text
    QColor textSecondary; // labels, hints, secondary text
    QColor accent;        // primary buttons, links, focus ring, selection
    QColor danger;        // errors, destructive actions

    static TidewickTokens light();
    static TidewickTokens dark();
    static TidewickTokens forBrightness(ThemeBrightness brightness);
    // Each colour blended linearly; t = 0 gives a, t = 1 gives b.
    static TidewickTokens lerp(const TidewickTokens& a, const TidewickTokens& b, double t);

    // The tokens of the theme applied to the widget (or the nearest ancestor with a theme, or the
    // application). Reading tokens where no theme was applied is a programming error: it warns
    // once and answers the light tokens.
    static TidewickTokens of(const QWidget* widget);

    friend bool operator==(const TidewickTokens&, const TidewickTokens&) = default;
};

// A colour with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(const QColor& color, double opacity);
// "#aarrggbb"-free CSS form that Qt style sheets accept: rgba(r, g, b, a).
QString cssColor(const QColor& color);

struct TidewickTheme {
    ThemeBrightness brightness = ThemeBrightness::Light;
    TidewickTokens tokens;
    QPalette palette;
    QString styleSheet;
};

TidewickTheme buildTidewickTheme(ThemeBrightness brightness);

// Applies the theme to the whole application (style, font, palette, style sheet, tokens).
void applyTidewickTheme(QApplication* app, const TidewickTheme& theme);
// Applies the theme to one widget subtree only (used where two themes are shown side by side).
void applyTidewickTheme(QWidget* root, const TidewickTheme& theme);

// The brightness the desktop asks for. On Windows the AppsUseLightTheme preference; elsewhere the
// lightness of the platform's own window colour, read before our theme replaced the palette.
ThemeBrightness systemBrightness();
ThemeBrightness brightnessFor(ThemeMode mode);

// The application's font: the Simplified Chinese CJK faces in order of preference (without one the
// fallback picks Japanese glyph variants), at 14 px unless asked otherwise.
QStringList tidewickFontFamilies();
QFont tidewickFont(int pixelSize = 14);
// The preferred family's name.
QString tidewickFontFamily();

} // namespace tidewick

Q_DECLARE_METATYPE(tidewick::TidewickTokens)
