#include "app/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_WIN
#include "host/win32/title_bar_theme.h"
#endif

namespace tidewick {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_StyledBackground);
}

MainWindow::~MainWindow() = default;

void MainWindow::prepare(const QString& title) {
    setWindowTitle(title);
    setMinimumSize(kMinimumSize);
    resize(kSize);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
#ifdef Q_OS_WIN
    win32::applyTitleBarTheme(reinterpret_cast<HWND>(winId()));
#endif
    if (screen) {
        // The whole window, title bar and borders included, is centred (where the platform knows
        // them before the window is shown).
        const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QRect frame(QPoint(0, 0), kSize.grownBy(margins));
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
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
    if (event->type() == QEvent::Paint && !_firstFrameDone) {
        _firstFrameDone = true;
        // After the paint has been flushed to the window.
        QTimer::singleShot(0, this, [this] { emit firstFrameShown(); });
    }
    return handled;
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const auto* msg = static_cast<MSG*>(message);
    // The title bar follows the app preference as the window contents do (they re-theme through
    // the system colour scheme watcher on the same announcement).
    if (msg && (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED ||
                win32::isImmersiveColorSetChange(msg->message, msg->lParam))) {
        win32::applyTitleBarTheme(msg->hwnd);
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace tidewick
