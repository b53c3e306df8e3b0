/*
 * Marks buttons with a look and writes the style-sheet rules for two of the looks. The link
 * between the halves is the text in the twButton property: setTwButtonStyle stores it and the
 * selectors in the rules compare with it. The two rule builders touch no widget; they turn the
 * given tokens into text with the colours and the corner radius filled in.
 */
#include "ui/kit/controls.h"

#include "ui/theme/tidewick_theme.h"

#include <QAbstractButton>
#include <QStyle>

namespace tidewick {

namespace {

// These texts are what the selectors match, such as [twButton="primaryFilled"], so renaming one
// here without its rules leaves the button without that look. The return after the switch covers a
// value outside the enum.
const char* styleName(TwButtonStyle style) {
    switch (style) {
    case TwButtonStyle::PrimaryFilled:
        return "primaryFilled";
    case TwButtonStyle::CompactOutlined:
        return "compactOutlined";
    case TwButtonStyle::Filled:
        return "filled";
    case TwButtonStyle::Outlined:
        return "outlined";
    case TwButtonStyle::Text:
        return "text";
    case TwButtonStyle::Icon:
        return "icon";
    case TwButtonStyle::Nav:
        return "nav";
    }
    return "outlined";
}

} // namespace

// The button must not be null. It can be called again later to change the look.
void setTwButtonStyle(QAbstractButton* button, TwButtonStyle style) {
    button->setProperty("twButton", QString::fromLatin1(styleName(style)));
    // Property selectors are evaluated at polish time: re-polish so a later change takes effect.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// The :disabled rule below takes its fill from here, so whatever is drawn over a disabled button
// can be matched to the same colour.
QColor twPrimaryDisabledFill(const TidewickTokens& t) {
    return t.border;
}

QColor twBusyRingOnDisabledFill(const TidewickTokens& t) {
    return t.accent;
}

QString twPrimaryFilledButtonStyle(const TidewickTokens& t) {
    // Hover moves the accent further from the middle: lightness runs from 0 to 255, so 200 gets
    // lighter and 100 gets darker, as does exactly 128.
    const QColor hover = t.accent.lightness() > 128 ? t.accent.lighter(110) : t.accent.darker(110);
    // The arguments fill %1 to %6 by number, not by their place in the text: %5, the text colour,
    // already appears in the first rule. Hover and disabled change colours alone; the border stays
    // 1px, so the button keeps its size.
    return QStringLiteral("QPushButton[twButton=\"primaryFilled\"], QToolButton[twButton=\"primaryFilled\"] {"
                          " background: %1; color: %5; border: 1px solid %1; border-radius: %6px; "
                          "padding: 8px 18px; }\n"
                          "QPushButton[twButton=\"primaryFilled\"]:hover, "
                          "QToolButton[twButton=\"primaryFilled\"]:hover {"
                          " background: %2; border-color: %2; }\n"
                          "QPushButton[twButton=\"primaryFilled\"]:disabled, "
                          "QToolButton[twButton=\"primaryFilled\"]:disabled {"
                          " background: %3; border-color: %3; color: %4; }\n")
        .arg(cssColor(t.accent), cssColor(hover), cssColor(twPrimaryDisabledFill(t)),
             cssColor(withOpacity(t.textSecondary, 0.7)), cssColor(t.tones.onAccent),
             QString::number(radius::control));
}

QString twCompactOutlinedButtonStyle(const TidewickTokens& t) {
    // The background is transparent and hover lays the text colour over it at 0.06, so the tint
    // suits whatever lies beneath. The zero margin and min-height are set here so that the padding
    // and font decide the height.
    return QStringLiteral(
               "QPushButton[twButton=\"compactOutlined\"], QToolButton[twButton=\"compactOutlined\"] {"
               " background: transparent; color: %1; border: 1px solid %2; border-radius: %6px;"
               " padding: 8px 12px; margin: 0px; min-height: 0px; font-size: 14px; font-weight: 600; }\n"
               "QPushButton[twButton=\"compactOutlined\"]:hover, "
               "QToolButton[twButton=\"compactOutlined\"]:hover {"
               " background: %3; }\n"
               "QPushButton[twButton=\"compactOutlined\"]:disabled, "
               "QToolButton[twButton=\"compactOutlined\"]:disabled {"
               " color: %4; border-color: %5; background: transparent; }\n")
        .arg(cssColor(t.textPrimary), cssColor(t.border), cssColor(withOpacity(t.textPrimary, 0.06)),
             cssColor(withOpacity(t.textSecondary, 0.6)), cssColor(withOpacity(t.border, 0.6)),
             QString::number(radius::control));
}

} // namespace tidewick
