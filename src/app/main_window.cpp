#include "app/main_window.h"

#include "app/window_memory.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#ifdef Q_OS_WIN
#include "platform/windows/title_bar_theme_win.h"
#endif

namespace tidewick {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    _frameWatch.setInterval(50);
    connect(&_frameWatch, &QTimer::timeout, this, [this] {
        _refitForFrame();
        if (!_awaitingFrame || ++_frameChecks >= kFrameChecks) {
            _frameWatch.stop();
        }
    });
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_StyledBackground);
}

MainWindow::~MainWindow() = default;

WindowPlacement placeWindow(const QRect& available, const QMargins& frame, QSize preferred, QSize minimum) {
    // The room for the window's own area once the frame is taken off the available area. Where the
    // preferred size does not fit, the window keeps a few pixels off the edges too: some platforms
    // draw a frame a little larger than they report (wine at 150 %).
    const QSize exact = available.size().shrunkBy(frame);
    const auto roomFor = [](int exact, int preferred) {
        return std::max(1, preferred <= exact ? exact : exact - kFitSlack);
    };
    const QSize room(roomFor(exact.width(), preferred.width()), roomFor(exact.height(), preferred.height()));
    WindowPlacement p;
    p.minimumSize = minimum.boundedTo(room);
    p.size = preferred.boundedTo(room).expandedTo(p.minimumSize);
    p.frame = QRect(QPoint(0, 0), p.size.grownBy(frame));
    p.frame.moveCenter(available.center());
    // An odd pixel of centring never pushes the title bar above the top or off the left edge.
    p.frame.moveTopLeft(
        QPoint(std::max(p.frame.left(), available.left()), std::max(p.frame.top(), available.top())));
    return p;
}

WindowPlacement placeRememberedWindow(const QRect& available, const QMargins& frame, QPoint framePosition,
                                      QSize size, QSize minimum) {
    WindowPlacement p = placeWindow(available, frame, size, minimum);
    QRect f(framePosition, p.size.grownBy(frame));
    // Right and bottom first, so that a window larger than the area keeps its title bar in it.
    if (f.right() > available.right()) {
        f.moveRight(available.right());
    }
    if (f.bottom() > available.bottom()) {
        f.moveBottom(available.bottom());
    }
    if (f.left() < available.left()) {
        f.moveLeft(available.left());
    }
    if (f.top() < available.top()) {
        f.moveTop(available.top());
    }
    p.frame = f;
    return p;
}

namespace {

// The screen whose available area holds the largest part of `frame`; none when no screen holds any.
QScreen* screenHolding(const QRect& frame) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

QMargins frameOf(const QWidget* window) {
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

} // namespace

void MainWindow::prepare(const QString& title) {
    setWindowTitle(title);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // The platform window exists from here on, so that a platform that knows its frame before the
    // window is shown (Windows) tells it now.
    const WId id = winId();
#ifdef Q_OS_WIN
    applyWindowsTitleBarTheme(id);
#else
    Q_UNUSED(id);
#endif
    if (!screen) {
        setMinimumSize(kMinimumSize);
        resize(kSize);
        return;
    }
    // The whole window, title bar and borders included, fits and is centred (where the platform
    // knows the frame before the window is shown; otherwise once it does).
    _fitToScreen(screen, frameOf(this), kSize);
    _awaitingFrame = true;
}

void MainWindow::prepare(const QString& title, const RememberedWindow& remembered) {
    prepare(title);
    const QMargins frame = frameOf(this);
    QScreen* screen = screenHolding(QRect(remembered.framePosition, remembered.size.grownBy(frame)));
    if (!screen) {
        // The screen it was on is gone: the size it had, fitted to the screen under the pointer.
        if (_fitScreen) {
            _fitToScreen(_fitScreen, frame, remembered.size);
        }
    } else {
        const WindowPlacement p = placeRememberedWindow(
            screen->availableGeometry(), frame, remembered.framePosition, remembered.size, kMinimumSize);
        _fitScreen = screen;
        _fittedFrame = frame;
        _remembered = true;
        setMinimumSize(p.minimumSize);
        resize(p.size);
        move(p.frame.topLeft());
        _noteNormalPlace();
    }
    if (remembered.maximized) {
        _pendingNormalPlace = QRect(_normalFramePosition, _normalSize);
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::_noteNormalPlace() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        return;
    }
    _normalFramePosition = pos();
    _normalSize = size();
}

void MainWindow::_fitToScreen(QScreen* screen, const QMargins& frame, QSize preferred) {
    const WindowPlacement p = placeWindow(screen->availableGeometry(), frame, preferred, kMinimumSize);
    _fitScreen = screen;
    _fittedFrame = frame;
    setMinimumSize(p.minimumSize);
    resize(p.size);
    move(p.frame.topLeft());
    _noteNormalPlace();
}

void MainWindow::_refitForFrame() {
    if (!_awaitingFrame || !isVisible() || isMaximized() || isFullScreen()) {
        return;
    }
    const QMargins frame = frameOf(this);
    if (frame.isNull()) {
        // Not decorated yet (or never: no window manager).
        return;
    }
    _awaitingFrame = false;
    if (frame == _fittedFrame || !_fitScreen) {
        return;
    }
    QScreen* screen = _fitScreen;
    if (!QGuiApplication::screens().contains(screen)) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen && _remembered) {
        // Where it was, moved only as far as the frame needs to fit.
        const WindowPlacement p =
            placeRememberedWindow(screen->availableGeometry(), frame, pos(), size(), kMinimumSize);
        _fittedFrame = frame;
        setMinimumSize(p.minimumSize);
        resize(p.size);
        move(p.frame.topLeft());
        _noteNormalPlace();
    } else if (screen) {
        // The size it has now (the fitted one, or what it was given since) as far as it still fits.
        _fitToScreen(screen, frame, size());
    }
}

void MainWindow::setContent(QWidget* content) {
    if (content == _content) {
        return;
    }
    QWidget* old = _content;
    _content = content;
    if (content) {
        _stack->addWidget(content);
        _stack->setCurrentWidget(content);
    }
    if (old) {
        _stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void MainWindow::showAndFocus() {
    if (!isVisible()) {
        show();
    }
    focus();
}

void MainWindow::activate() {
    if (!isVisible()) {
        show();
    }
    restore();
    focus();
}

void MainWindow::restore() {
    if (windowState() & Qt::WindowMinimized) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
}

void MainWindow::focus() {
    raise();
    activateWindow();
}

void MainWindow::maximize() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void MainWindow::showWhenReady() {
    // Lay out and polish everything before the window reaches the screen, so that its first
    // frame is complete rather than an empty window filled in afterwards.
    ensurePolished();
    if (layout()) {
        layout()->activate();
    }
    show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_preventClose) {
        event->ignore();
        emit closeRequested();
        return;
    }
    QWidget::closeEvent(event);
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (_awaitingFrame) {
            // Some window managers frame a window without moving it as far as Qt tells: look
            // for the frame a few times a second for a while.
            _frameChecks = 0;
            _frameWatch.start();
        }
        _refitForFrame();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager's frame arrives with one of these after the window is mapped.
        _refitForFrame();
        if (isVisible()) {
            _noteNormalPlace();
            emit placementChanged();
        }
        break;
    case QEvent::Expose:
        _refitForFrame();
        break;
    case QEvent::WindowStateChange:
        if (_pendingNormalPlace && isVisible() &&
            !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            // After the window manager's own idea of the restored place.
            const QRect place = *_pendingNormalPlace;
            _pendingNormalPlace.reset();
            QTimer::singleShot(0, this, [this, place] {
                resize(place.size());
                move(place.topLeft());
            });
        } else if (isMaximized() && normalGeometry().isValid() && !_pendingNormalPlace) {
            // Some window managers resize the window before they tell that it is maximised: the
            // normal place is the one Qt kept from before.
            const QMargins frame = frameOf(this);
            _normalFramePosition = normalGeometry().topLeft() - QPoint(frame.left(), frame.top());
            _normalSize = normalGeometry().size();
        }
        emit placementChanged();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Paint && !_firstFrameDone) {
        _firstFrameDone = true;
        // After the paint has been flushed to the window.
        QTimer::singleShot(0, this, [this] { emit firstFrameShown(); });
    }
    return handled;
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The title bar follows the app preference as the window contents do (they re-theme through
    // the system colour scheme watcher on the same announcement).
    followWindowsTitleBarTheme(message);
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace tidewick
