#pragma once

// The pieces of the home shell: the eight destinations, the navigation rail (wide
// windows), the bottom navigation bar (narrow windows) and the error banner. HomeShell puts them
// together; they read no controller state themselves.

#include "ui/kit/icons.h"
#include "ui/kit/tone_color.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace tidewick::shell {

// One destination of the shell: outline icon, filled icon (selected), label and colour.
struct NavItem {
    ui::Icon icon;
    QString label;
    ui::ToneColor color;
};

// The eight destinations in the order of their index (core/panes.h: Pane).
const QList<NavItem>& navItems();

// One destination: the icon in the item's colour over a selection indicator (the colour at 16 %
// when selected) and the label below. A button to assistive technology, named by its label; a
// click, Space, Enter or the press action activates it.
class NavButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Rail, Bar };

    NavButton(int index, NavItem item, Kind kind, QWidget* parent = nullptr);

    int index() const { return _index; }
    const NavItem& item() const { return _item; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int _index;
    NavItem _item;
    Kind _kind;
    bool _selected = false;
    bool _hovered = false;
    bool _pressed = false;
};

// The eight destinations as a column (rail) or a row (bottom bar). Choosing one calls onSelect.
class NavStrip final : public QWidget {
    Q_OBJECT
public:
    NavStrip(NavButton::Kind kind, std::function<void(int)> onSelect, QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    NavButton* button(int index) const { return _buttons.value(index); }
    NavButton::Kind kind() const { return _kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NavButton::Kind _kind;
    std::function<void(int)> _onSelect;
    QList<NavButton*> _buttons;
    int _selected = -1;
};

// A full-width box tinted with danger at 8 %, outlined in danger at 20 %, with an error icon and
// the text in danger, bold.
class ErrorBanner final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
    QLabel* _label = nullptr;
};

} // namespace tidewick::shell
