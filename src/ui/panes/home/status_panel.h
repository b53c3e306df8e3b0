#pragma once

// The home pane's status panel: eight cards of the receiver's and the service's state in a grid.

#include "ui/kit/icons.h"
#include "ui/kit/press_target.h"
#include "ui/theme/tidewick_theme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tidewick::ui {
class Hoverable;
class PaneText;
} // namespace tidewick::ui

namespace tidewick::panes {

struct StatusCardData {
    QString label;
    QString value;
    ui::Icon icon;
    ThemeTone color;
    std::function<void()> onTap; // empty: the card does nothing on a click
    QString action;              // what a tap does, said by a screen reader ("打开消息")
};

// One status card: the icon on a tinted square, the label and the value (two lines at most). A card
// that does something on a tap is a button for the keyboard (Tab, Space, Enter) and for assistive
// technology, named by its action and its state ("打开消息（消息总数：3）").
class StatusCard final : public ui::PressTarget {
    Q_OBJECT
public:
    explicit StatusCard(const StatusCardData& data, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString label() const;
    // The text shown as the value ("-" for an empty value).
    QString shownValue() const;
    bool tappable() const { return static_cast<bool>(_onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ToneColor _color;
    ui::PaneText* _label = nullptr;
    ui::PaneText* _value = nullptr;
    std::function<void()> _onTap;
    QString _action;
};

// The eight cards in a grid: 4 per row from 900 px of width, else 2; 8-px gaps; cards 2.6 times as
// wide as high.
class StatusPanel final : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(const QList<StatusCardData>& cards, QWidget* parent = nullptr);

    StatusCard* card(int index) const { return _cards.value(index); }
    ui::Hoverable* hoverable(int index) const { return _wrappers.value(index); }
    int count() const { return static_cast<int>(_cards.size()); }
    static int columnsFor(int width) { return width >= 900 ? 4 : 2; }
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<StatusCard*> _cards;
    QList<ui::Hoverable*> _wrappers;
};

} // namespace tidewick::panes
