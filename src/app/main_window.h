#pragma once

// The receiver's one top-level window and the requests the rest of the program makes of it:
// show, hide, focus, restore, maximize, and the interception of the close button.

#include <QTimer>
#include <QWidget>

#include <optional>

class QScreen;
class QStackedLayout;

namespace tidewick {

// Where a window goes on a screen: its size (without the frame) shrunk from `preferred` until the
// window with its frame fits in `available` with kFitSlack to spare, never below `minimum` unless the
// screen itself is smaller (then the minimum comes down to what fits), and the frame centred in
// `available`.
inline constexpr int kFitSlack = 8;
struct WindowPlacement {
    QRect frame;
    QSize size;
    QSize minimumSize;
};
WindowPlacement placeWindow(const QRect& available, const QMargins& frame, QSize preferred, QSize minimum);
// Where a window that remembers its place goes: its size as placeWindow fits it, its frame at the
// remembered top-left corner, moved just as far as needed to lie wholly in `available`.
WindowPlacement placeRememberedWindow(const QRect& available, const QMargins& frame, QPoint framePosition,
                                      QSize size, QSize minimum);

struct RememberedWindow;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{1180, 760};
    static constexpr QSize kMinimumSize{760, 560};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Title, size and minimum size, fitted with its frame into the available area of the screen
    // under the pointer and centred there. Where the frame is only known once the window manager
    // has decorated the shown window, the window is fitted again then.
    void prepare(const QString& title);
    // The same for a window that remembers its place: on the screen that holds the most of it, fitted
    // and moved into that screen's available area, maximised again when it was; on the screen under
    // the pointer and centred there when no screen holds any of it.
    void prepare(const QString& title, const RememberedWindow& remembered);
    // The top-left corner of the frame and the size of the window's own area in its normal state
    // (also while it is maximised or minimised): what the next start restores.
    QPoint normalFramePosition() const { return _normalFramePosition; }
    QSize normalSize() const { return _normalSize; }
    // The shown screen; the previous one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // While closing is prevented, the close button emits closeRequested instead of closing.
    void setPreventClose(bool prevent) { _preventClose = prevent; }
    bool isPreventClose() const { return _preventClose; }

    void showAndFocus();
    // A notification click or a second start: show if hidden, restore, focus.
    void activate();
    void restore();
    void focus();
    void maximize();
    // Shows the window once its first frame is laid out and painted; firstFrameShown follows.
    void showWhenReady();
    bool firstFrameDone() const { return _firstFrameDone; }

signals:
    void closeRequested();
    // The window was moved, resized, maximised or restored.
    void placementChanged();
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void _fitToScreen(QScreen* screen, const QMargins& frame, QSize preferred);
    void _refitForFrame();
    void _noteNormalPlace();

    QStackedLayout* _stack = nullptr;
    // The screen and frame the window was last fitted for, while a frame reported later may still
    // call for another fit.
    QScreen* _fitScreen = nullptr;
    QMargins _fittedFrame;
    bool _awaitingFrame = false;
    // Placed where it was last time: a frame reported later moves it only as far as needed to fit.
    bool _remembered = false;
    QPoint _normalFramePosition;
    QSize _normalSize;
    // Started maximised: the normal place the window takes when it is first restored (a window
    // manager that never showed it there would put it anywhere).
    std::optional<QRect> _pendingNormalPlace;
    // Looks for the frame after the window is shown: 60 times 50 ms.
    static constexpr int kFrameChecks = 60;
    QTimer _frameWatch;
    int _frameChecks = 0;
    QWidget* _content = nullptr;
    bool _preventClose = false;
    bool _firstFrameDone = false;
};

} // namespace tidewick
