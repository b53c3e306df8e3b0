#include "ui/kit/seen_animation.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QWidget>

namespace tidewick::ui {

SightWatch::SightWatch(QWidget* widget, std::function<void()> changed, QObject* owner)
    : QObject(owner), _widget(widget), _changed(std::move(changed)) {
    // A widget receives a hide event when it or any of its ancestors is hidden (a pane left, the
    // window closed to the tray) and a spontaneous one when its window is minimised; show events
    // when it comes back.
    widget->installEventFilter(this);
}

bool SightWatch::seen() const {
    if (!_widget || _unmapped || !_widget->isVisible()) {
        return false;
    }
    return !(_widget->window()->windowState() & Qt::WindowMinimized);
}

bool SightWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        // The widget's visibility (and its window's state) is already the new one when the event
        // is sent.
        _unmapped = event->type() == QEvent::Hide && event->spontaneous();
        if (_changed) {
            _changed();
        }
    }
    return QObject::eventFilter(watched, event);
}

SeenAnimation::SeenAnimation(QAbstractAnimation* animation, QWidget* seenIn)
    : QObject(animation), _animation(animation), _watch(new SightWatch(
                                                     seenIn, [this] { _follow(); }, this)) {}

bool SeenAnimation::running() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void SeenAnimation::setWanted(bool wanted) {
    const bool looping = _animation->loopCount() < 0;
    if (wanted == _wanted && (!wanted || looping)) {
        return;
    }
    _wanted = wanted;
    _animation->stop();
    if (!wanted) {
        return;
    }
    if (seen()) {
        _animation->start();
    } else if (!looping) {
        // Out of sight: where it would end.
        _animation->setCurrentTime(_animation->totalDuration());
    }
    // A looping one out of sight starts when it comes into sight.
}

void SeenAnimation::_follow() {
    if (!_wanted) {
        return;
    }
    const bool inSight = seen();
    const auto state = _animation->state();
    if (_animation->loopCount() >= 0) {
        if (!inSight && state != QAbstractAnimation::Stopped) {
            _animation->setCurrentTime(_animation->totalDuration());
            _animation->stop();
        }
        return;
    }
    if (inSight && state == QAbstractAnimation::Paused) {
        _animation->resume();
    } else if (inSight && state == QAbstractAnimation::Stopped) {
        _animation->start();
    } else if (!inSight && state == QAbstractAnimation::Running) {
        _animation->pause();
    }
}

} // namespace tidewick::ui
