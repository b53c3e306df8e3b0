#pragma once

// Small pieces of the downlink, membership, download and feedback panes: their line icons, an icon
// on a tinted rounded square, a busy ring (also as a button's icon), an on/off switch and a label
// row with a switch. Colours are theme tokens resolved at paint time, or fixed colours.

#include "pages/home_shell_parts/pane_widgets.h"
#include "ui_kit/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QVariantAnimation;

namespace tidewick::panes {

using detail::ToneColor;

// An icon on a rounded square tinted with the icon's colour.
class KitBadge final : public QWidget {
    Q_OBJECT
public:
    KitBadge(ui::Icon icon, ToneColor color, int side, int iconSize, double radius, double tint,
             QWidget* parent = nullptr);
    void setIcon(ui::Icon icon, ToneColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Icon _icon;
    ToneColor _color;
    int _iconSize;
    double _radius;
    double _tint;
};

// A turning ring (a three-quarter arc) of the given diameter; it turns only while shown.
class BusyRing final : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int diameter, ToneColor color = ToneColor::Token::Accent, QWidget* parent = nullptr);
    bool turning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ToneColor _color;
    double _angle = 0;
    QVariantAnimation* _turn = nullptr;
};

// Shows a turning ring as a button's icon while busy (optionally in place of its caption) and puts
// the button's own icon and caption back afterwards.
class ButtonBusy final : public QObject {
    Q_OBJECT
public:
    ButtonBusy(QAbstractButton* button, int ringSize, bool hideCaption);

    // The icon and caption shown while not busy.
    void setIdle(const QIcon& icon, const QString& caption);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // The ring's colour on the enabled button: its text colour. On the disabled button (a primary
    // button is disabled while its work runs) the ring takes the theme's colour for the disabled fill.
    void setRingColor(const QColor& color);

private:
    void _frame();

    QPointer<QAbstractButton> _button;
    int _ringSize;
    bool _hideCaption;
    bool _busy = false;
    QIcon _icon;
    QString _caption;
    QColor _ringColor;
    double _angle = 0;
    QVariantAnimation* _turn = nullptr;
};

// An on/off switch: a rounded track (accent when on, border when off) with a round thumb.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row with a title, a secondary subtitle below it and a switch at the right end. A click anywhere
// on the row toggles the switch (when enabled).
class SwitchRow final : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return _switch; }
    void setChecked(bool on);
    bool isChecked() const;

signals:
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ToggleSwitch* _switch = nullptr;
};

// The theme colour a pane's icons are drawn in when they follow the text.
QColor textColorOf(const QWidget* widget);

// Runs `action` once the event loop is back, unless `screen` or `source` is gone by then: a
// screen's first loads, started once it is in place.
void runWhenBack(QObject* screen, QObject* source, std::function<void()> action);

} // namespace tidewick::panes
