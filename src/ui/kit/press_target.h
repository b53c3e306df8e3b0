#pragma once

// A plain widget that the keyboard and assistive technology use like a button or a link: it is a
// stop of the Tab order, runs its action on Space and Enter (and on the press action of a screen
// reader), and is published with its role and its accessible name. With no role it is an ordinary
// widget: not focusable, published as a plain one.
//
// It leaves the mouse to its owner (a Hoverable wrapper, the row a link is drawn in), so the look
// and the pointer behaviour of what it stands for stay as they are. By itself it paints only the
// focus ring around its rectangle; a subclass that paints its own face calls paintFocusRing.
//
//   auto* link = new ui::PressTarget(row);
//   link->setRole(ui::PressTarget::Role::Link);
//   link->setAccessibleName(u"官网下载"_s);
//   link->setAttribute(Qt::WA_TransparentForMouseEvents);
//   connect(link, &ui::PressTarget::pressed, row, [row] { row->activateLink(u"官网下载"_s); });

#include <QWidget>

class QPainter;

namespace tidewick::ui {

class PressTarget : public QWidget {
    Q_OBJECT
public:
    enum class Role { None, Button, Link };

    explicit PressTarget(QWidget* parent = nullptr);

    Role role() const { return _role; }
    // Button and Link take the Tab focus; None gives it up.
    void setRole(Role role);
    // Emits pressed() unless the role is None.
    void press();

    // The corner radius of the ring that paintEvent draws around the whole widget.
    void setRingRadius(double radius);

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The 2-px ring inside `box` while the widget has the focus.
    void paintFocusRing(QPainter* painter, const QRectF& box, double radius) const;

private:
    Role _role = Role::None;
    double _ringRadius = 4.0;
};

} // namespace tidewick::ui
