#pragma once

// Small pieces of the downlink, membership, download and feedback panes: their line icons, an icon
// on a tinted rounded square, a busy ring (also as a button's icon), an on/off switch and a label
// row with a switch. Colours are theme tokens resolved at paint time, or fixed colours.

#include "pages/home_shell_parts/pane_widgets.h"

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

// Runs `action` once the event loop is back, unless `screen` or `source` is gone by then: a
// screen's first loads, started once it is in place.
void runWhenBack(QObject* screen, QObject* source, std::function<void()> action);

} // namespace tidewick::panes
