#pragma once

// The receiver's one top-level window and the requests the rest of the program makes of it:
// show, hide, focus, restore, maximize, and the interception of the close button.

#include <QWidget>

class QStackedLayout;

namespace tidewick {

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{1180, 760};
    static constexpr QSize kMinimumSize{760, 560};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Title, size and minimum size, centred on the screen under the pointer.
    void prepare(const QString& title);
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
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    QStackedLayout* _stack = nullptr;
    QWidget* _content = nullptr;
    bool _preventClose = false;
    bool _firstFrameDone = false;
};

} // namespace tidewick
