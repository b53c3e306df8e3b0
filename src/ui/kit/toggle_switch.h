#pragma once

// An on/off switch, and a row of a title and a subtitle with a switch at its end.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

namespace tidewick::ui {

// An on/off switch: a rounded 42 × 22 track (accent when on, border when off) with a round thumb,
// and room around it for the focus ring. A check box to assistive technology.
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

} // namespace tidewick::ui
