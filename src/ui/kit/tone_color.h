#pragma once

// Colours of the kit's pieces: a token or a tone of the theme, resolved when painting (so that a
// theme change needs no bookkeeping), or a fixed colour.

#include <QColor>
#include <QMetaType>

class QEvent;
class QWidget;

namespace tidewick {
class TidewickTokens;
enum class ThemeTone;
} // namespace tidewick

namespace tidewick::ui {

class ToneColor {
public:
    // Tone: one of the theme's tones (TidewickTones).
    enum class Token { Fixed, TextPrimary, TextSecondary, Accent, Danger, Border, Background, Surface, Tone };

    ToneColor() = default;
    ToneColor(Token token) : _token(token) {}                       // NOLINT: implicit on purpose
    ToneColor(ThemeTone tone) : _token(Token::Tone), _tone(tone) {} // NOLINT: implicit on purpose
    ToneColor(const QColor& color) : _fixed(color) {}               // NOLINT: implicit on purpose
    ToneColor(QRgb argb) : _fixed(QColor::fromRgba(argb)) {}        // NOLINT: implicit on purpose

    QColor resolve(const TidewickTokens& tokens) const;
    QColor resolve(const QWidget* widget) const;
    bool operator==(const ToneColor&) const = default;

private:
    Token _token = Token::Fixed;
    ThemeTone _tone{};
    QColor _fixed;
};

// The theme colour icons are drawn in when they follow the text.
QColor textColorOf(const QWidget* widget);

// True for the events that come with a theme change.
bool isThemeChange(const QEvent* event);

} // namespace tidewick::ui

Q_DECLARE_METATYPE(tidewick::ui::ToneColor)
