#pragma once

// The main window remembers its size, place and maximised state across starts: window.json in the
// state folder (owner-only), written half a second after the last change (a move, a resize,
// maximising or restoring), so that a program ended without a clean exit (log-off, a crash) still
// comes back where it was.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tidewick {

class FileReceiverStore;
class MainWindow;

// The window's normal (not maximised) place: the top-left corner of its frame and the size of its
// own area, in the desktop's coordinates, and whether it was maximised. Beside it, whether the
// notice that closing keeps the program running in the tray was shown (it is shown once).
struct RememberedWindow {
    QPoint framePosition;
    QSize size;
    bool maximized = false;
    bool trayNoticeShown = false;

    // {"x": …, "y": …, "width": …, "height": …, "maximized": …, "tray_notice_shown": …}. Nothing for
    // a text that is not such an object, has a value of another type, or a size of less than one
    // pixel.
    static std::optional<RememberedWindow> fromJson(const QByteArray& text);
    QByteArray toJson() const;
    bool operator==(const RememberedWindow&) const = default;
};

// Reads window.json of a state folder at start (a small file, read once before the window is
// shown); nothing when there is none or it cannot be read.
std::optional<RememberedWindow> readRememberedWindow(const QString& stateFolder);

class WindowMemory final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 500;

    // Follows the window's changes and saves through the store (window.json of its folder, read
    // here for what was remembered). `onSaveFailed` hears the reason of a failed write (the run
    // log).
    WindowMemory(MainWindow& window, std::shared_ptr<FileReceiverStore> store,
                 std::function<void(const QString&)> onSaveFailed = {}, QObject* parent = nullptr);
    // Writes a change still waiting for its turn.
    ~WindowMemory() override;

    // What would be saved now.
    RememberedWindow current() const;
    // Writes now what is waiting (also at exit).
    void flush();
    bool pending() const { return _delay.isActive(); }
    // Whether the notice about the tray was shown at any start; noted at once when it is.
    bool trayNoticeShown() const { return _trayNoticeShown; }
    void noteTrayNoticeShown();

private:
    void _changed();

    MainWindow& _window;
    std::shared_ptr<FileReceiverStore> _store;
    std::function<void(const QString&)> _onSaveFailed;
    QTimer _delay;
    std::optional<RememberedWindow> _saved;
    bool _trayNoticeShown = false;
};

} // namespace tidewick
