#pragma once

// The receiver's look, all in one place: seven colour tokens for light and dark, the tones and hues
// beyond them, the named text styles, radii and spacings, and the theme built from them (a QPalette,
// a generated style sheet and the tokens themselves for custom painting). No colour is written
// anywhere else.
//
// Screens use it like this:
//   - read colours for custom painting with `TidewickTokens::of(this)` inside paintEvent, so a theme
//     change (which repaints everything) is picked up without any bookkeeping;
//   - mark widgets with the role properties below instead of writing colours into their own style
//     sheets: `label->setProperty("twRole", "secondary")`, a QFrame with twRole "card", and so on;
//   - give buttons one of the shared looks with `setTwButtonStyle` (ui/kit/controls.h);
//   - make labels with `ui::paneLabel(text, TextStyle, parent)` (ui/kit/labels.h) and a named style;
//   - for a colour beyond the seven tokens, name its tone (`ThemeTone::Warning`, `TidewickTones`).
//
// Role properties understood by the generated style sheet:
//   QLabel    twRole = "secondary" | "title" | "heading" | "danger" | "accent"
//   QFrame    twRole = "card" | "panel" | "divider" | "banner-error"
//   QWidget   twRole = "page" (background-coloured page)

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPalette>
#include <QPen>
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

// Colours beyond the seven tokens: the tones of states, the hues that tell destinations and cards
// apart, and the text on accent fills. In the order of the members of TidewickTones.
enum class ThemeTone {
    OnAccent,
    Success,
    Warning,
    Info,
    Alert,
    Positive,
    Highlight,
    Blue,
    Emerald,
    Amber,
    Violet,
    Pink,
    Cyan,
    Orange,
    Purple,
    Indigo,
    MessageDone,
    MessageCopied,
    MessageProcessing,
    WeChat,
};
inline constexpr int kThemeToneCount = static_cast<int>(ThemeTone::WeChat) + 1;

class TidewickTones {
public:
    QColor onAccent;  // text, icons and rings on accent and tone fills
    QColor success;   // connected; nothing is waiting
    QColor warning;   // a limit reached, a step the user should take, warning log lines
    QColor info;      // neutral notices, debug log lines
    QColor alert;     // disconnected
    QColor positive;  // a right the plan includes
    QColor highlight; // the featured plan and its marks
    // Hues that tell destinations, status cards and help sections apart.
    QColor blue;
    QColor emerald;
    QColor amber;
    QColor violet;
    QColor pink;
    QColor cyan;
    QColor orange;
    QColor purple;
    QColor indigo;
    // The statuses of a message.
    QColor messageDone;
    QColor messageCopied;
    QColor messageProcessing;
    QColor weChat; // the link to the WeChat input method, in its own green

    QColor color(ThemeTone tone) const;

    static TidewickTones light();
    static TidewickTones dark();
    static TidewickTones lerp(const TidewickTones& a, const TidewickTones& b, double t);

    friend bool operator==(const TidewickTones&, const TidewickTones&) = default;
};

class TidewickTokens {
public:
    QColor background;    // page and app-bar background
    QColor surface;       // cards, panels, input surfaces
    QColor border;        // outlines, dividers, input borders
    QColor textPrimary;   // main text
    QColor textSecondary; // labels, hints, secondary text
    QColor accent;        // primary buttons, links, focus ring, selection
    QColor danger;        // errors, destructive actions
    TidewickTones tones;  // the colours beyond the seven tokens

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
// The keyboard focus ring: 2 px in the accent colour, on every focusable control; on a control
// filled with the accent, in the primary text colour (an accent ring would vanish on it).
constexpr double kFocusRingWidth = 2.0;
QColor focusRingOnAccent(const TidewickTokens& tokens);
// The ring's pen, for controls that paint themselves.
QPen focusRingPen(const TidewickTokens& tokens);

// "#aarrggbb"-free CSS form that Qt style sheets accept: rgba(r, g, b, a).
QString cssColor(const QColor& color);

// Text sizes in logical pixels, by name (fractions are allowed: labels take them through points).
enum class FontSize {
    Caption,  // 12: meta lines, captions under values
    Footnote, // 12.5: field labels, hints under a title
    Small,    // 13: secondary lines, empty notes
    Label,    // 13.5: toolbar summaries, numbered steps
    Body,     // 14: body text
    Lead,     // 14.5: the values of the status cards
    Subtitle, // 15: small section titles
    Title,    // 16: card titles
    Headline, // 17: a page's title bar
    Heading,  // 18: large card titles, prices
    Display,  // 20: the large values of a card
};
double fontPx(FontSize size);

// The colour of a label's text, by the theme's role for it.
enum class TextTone { Primary, Secondary, Danger, Accent };
// The style sheet's twRole for the tone ("" for the primary text colour).
QString textToneRole(TextTone tone);

// A label's look: size, weight and tone.
struct TextStyle {
    FontSize size = FontSize::Body;
    QFont::Weight weight = QFont::Normal;
    TextTone tone = TextTone::Primary;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The styles that recur across the panes.
namespace text {
inline constexpr TextStyle body{};
inline constexpr TextStyle cardTitle{FontSize::Title, QFont::Bold};
inline constexpr TextStyle sectionTitle{FontSize::Subtitle, QFont::Bold};
inline constexpr TextStyle fieldLabel{FontSize::Footnote, QFont::Medium, TextTone::Secondary};
inline constexpr TextStyle note{FontSize::Footnote, QFont::Normal, TextTone::Secondary};
inline constexpr TextStyle caption{FontSize::Caption, QFont::Normal, TextTone::Secondary};
inline constexpr TextStyle secondary{FontSize::Small, QFont::Normal, TextTone::Secondary};
inline constexpr TextStyle summary{FontSize::Label, QFont::Medium};
inline constexpr TextStyle value{FontSize::Display, QFont::ExtraBold};
} // namespace text

// Gaps between the items of a layout, in logical pixels.
namespace spacing {
inline constexpr int hairline = 2; // a title and its subtitle
inline constexpr int tight = 4;
inline constexpr int small = 6;
inline constexpr int regular = 8; // items of a row or a list
inline constexpr int medium = 10;
inline constexpr int large = 12; // an icon and its text, the sections of a card
inline constexpr int wide = 14;  // a dialog's parts
} // namespace spacing

// Corner radii in logical pixels.
namespace radius {
inline constexpr int input = 8;    // text fields, icon buttons
inline constexpr int control = 10; // buttons, segments, banners
inline constexpr int card = 12;    // cards and panels
inline constexpr int pill = 16;    // navigation pills
} // namespace radius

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
