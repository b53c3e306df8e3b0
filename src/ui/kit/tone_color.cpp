#include "ui/kit/tone_color.h"

#include "ui/theme/tidewick_theme.h"

#include <QEvent>

namespace tidewick::ui {

QColor ToneColor::resolve(const TidewickTokens& t) const {
    switch (_token) {
    case Token::Fixed:
        return _fixed;
    case Token::TextPrimary:
        return t.textPrimary;
    case Token::TextSecondary:
        return t.textSecondary;
    case Token::Accent:
        return t.accent;
    case Token::Danger:
        return t.danger;
    case Token::Border:
        return t.border;
    case Token::Background:
        return t.background;
    case Token::Surface:
        return t.surface;
    case Token::Tone:
        return t.tones.color(_tone);
    }
    return _fixed;
}

QColor ToneColor::resolve(const QWidget* widget) const {
    if (_token == Token::Fixed) {
        return _fixed;
    }
    return resolve(TidewickTokens::of(widget));
}

QColor textColorOf(const QWidget* widget) {
    return TidewickTokens::of(widget).textPrimary;
}

bool isThemeChange(const QEvent* event) {
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

} // namespace tidewick::ui
