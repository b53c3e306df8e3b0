#pragma once

// The shared button looks. A button is marked with a look; the colours come from the theme's
// generated style sheet, so a theme change restyles every marked button by itself.
//
//   auto* save = new QPushButton(u"保存"_s);
//   setTwButtonStyle(save, TwButtonStyle::PrimaryFilled);   // main action of a card
//   setTwButtonStyle(prev, TwButtonStyle::CompactOutlined); // secondary and paging actions

#include <QColor>
#include <QString>

class QAbstractButton;

namespace tidewick {

class TidewickTokens;

enum class TwButtonStyle {
    PrimaryFilled,   // filled in accent, corners of radius 10
    CompactOutlined, // textPrimary on a border outline, radius 10, padding 12 × 8, 13.6 px semi-bold
    Filled,          // the theme's plain filled button
    Outlined,        // the theme's plain outlined button (also the look of an unmarked QPushButton)
    Text,            // accent text without outline, at least 64 × 36
    Icon,            // an icon-only tool button
    Nav,             // a checkable navigation entry with a rounded selection indicator
};

void setTwButtonStyle(QAbstractButton* button, TwButtonStyle style);

// A disabled primary button: its fill, and the colour of the busy ring drawn on it while its work
// runs (at least 3:1 against the fill in both themes; white would all but vanish on it).
QColor twPrimaryDisabledFill(const TidewickTokens& tokens);
QColor twBusyRingOnDisabledFill(const TidewickTokens& tokens);

// The style-sheet rules of the two shared looks for the given tokens; the theme includes them.
QString twPrimaryFilledButtonStyle(const TidewickTokens& tokens);
QString twCompactOutlinedButtonStyle(const TidewickTokens& tokens);

} // namespace tidewick
