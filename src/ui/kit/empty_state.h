#pragma once

// Empty-list placeholder: centred, a 64 px circle tinted with the colour at 10 % holding a 30 px
// icon in the colour, the title (15 px bold) and the subtitle (13 px, secondary, centred).
// The colour is a tone of the theme so that it follows theme changes, or a fixed colour.

#include "ui/kit/icons.h"
#include "ui/kit/tone_color.h"

#include <QWidget>

class QLabel;

namespace tidewick::ui {
class Badge;
}

namespace tidewick::ui {

enum class Tone { Accent, Danger, Secondary };

class EmptyState final : public QWidget {
    Q_OBJECT
public:
    EmptyState(ui::Icon icon, const QString& title, const QString& subtitle, Tone tone = Tone::Accent,
               QWidget* parent = nullptr);
    EmptyState(ui::Icon icon, const QString& title, const QString& subtitle, const ui::ToneColor& color,
               QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTexts(const QString& title, const QString& subtitle);
    // The colour of the icon and its circle under the current theme.
    QColor color() const;

private:
    void _build(ui::Icon icon, ui::ToneColor color, const QString& title, const QString& subtitle);

    ui::Badge* _badge = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QString _subtitleText;
};

} // namespace tidewick::ui
