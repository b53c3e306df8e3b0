#pragma once

// The busy rings: a turning ring as a widget of its own (BusyRing) and as a button's icon while its
// work runs (ButtonBusy). A ring turns once every 900 ms.

#include "ui/kit/tone_color.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tidewick::ui {

class SeenAnimation;

// A turning ring of the given diameter; it turns only while it can be seen.
class BusyRing final : public QWidget {
    Q_OBJECT
public:
    enum class Look {
        Arc,     // a three-quarter arc, a ninth of the diameter wide
        Tracked, // a short arc running over the whole ring drawn faint
    };

    explicit BusyRing(int diameter, ToneColor color = ToneColor::Token::Accent, Look look = Look::Arc,
                      QWidget* parent = nullptr);
    bool turning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneColor _color;
    Look _look;
    double _angle = 0;
    QVariantAnimation* _turn = nullptr;
    SeenAnimation* _seen = nullptr;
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
    // Whether the ring turns now (busy, and the button can be seen).
    bool turning() const;
    // The ring's colour on the enabled button: its text colour. On the disabled button (a primary
    // button is disabled while its work runs) the ring takes the theme's colour for the disabled fill.
    void setRingColor(const QColor& color);
    // A tone of the theme, resolved for the button's theme on every frame.
    void setRingColor(ThemeTone tone);

private:
    void _frame();

    QPointer<QAbstractButton> _button;
    int _ringSize;
    bool _hideCaption;
    bool _busy = false;
    QIcon _icon;
    QString _caption;
    ToneColor _ringColor;
    double _angle = 0;
    QVariantAnimation* _turn = nullptr;
    SeenAnimation* _seen = nullptr;
};

} // namespace tidewick::ui
