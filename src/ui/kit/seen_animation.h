#pragma once

// Animations that cost nothing while nobody can see them. An animation runs only while it is wanted
// and the widget it draws on can be seen: the widget shown, its window neither hidden nor minimised.
// Out of sight a looping animation (a pulse, a turning ring) pauses and goes on from where it was
// when it comes back; a finite one (a spring, a fade) goes straight to its end, which is what the
// screen would show by the time anyone looked.
//
//   _turn = new QVariantAnimation(this);            // looping
//   _seen = new ui::SeenAnimation(_turn, this);
//   _seen->setWanted(busy);

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractAnimation;
class QWidget;

namespace tidewick::ui {

// Tells when a widget comes into sight or goes out of it.
class SightWatch final : public QObject {
    Q_OBJECT
public:
    // `changed` runs after every show or hide of `widget` (or of its window) that may have changed
    // whether it is seen. Owned by `owner`.
    SightWatch(QWidget* widget, std::function<void()> changed, QObject* owner);

    // Shown, and its window neither hidden nor minimised.
    bool seen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _widget;
    std::function<void()> _changed;
    // A spontaneous hide (the window system unmapped the window) leaves isVisible() true.
    bool _unmapped = false;
};

class SeenAnimation final : public QObject {
    Q_OBJECT
public:
    // Watches `seenIn` (the widget the animation repaints) and is owned by the animation.
    SeenAnimation(QAbstractAnimation* animation, QWidget* seenIn);

    // Wanted from now on (a finite animation from its beginning), or stopped.
    void setWanted(bool wanted);
    void start() { setWanted(true); }
    void stop() { setWanted(false); }
    bool wanted() const { return _wanted; }
    // Whether the animation advances now.
    bool running() const;
    bool seen() const { return _watch->seen(); }

private:
    void _follow();

    QAbstractAnimation* _animation;
    SightWatch* _watch;
    bool _wanted = false;
};

} // namespace tidewick::ui
