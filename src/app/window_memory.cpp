#include "app/window_memory.h"

#include "app/main_window.h"
#include "core/desktop_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tidewick {

namespace {
// A remembered place far outside any desktop is not a place (a damaged file).
constexpr int kLargestCoordinate = 1 << 20;
} // namespace

std::optional<RememberedWindow> RememberedWindow::fromJson(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto integer = [&object](const char* key) -> std::optional<int> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble() || std::abs(value.toDouble()) > kLargestCoordinate) {
            return std::nullopt;
        }
        return static_cast<int>(value.toDouble());
    };
    const auto x = integer("x"), y = integer("y"), width = integer("width"), height = integer("height");
    const auto flag = [&object](const char* key) -> std::optional<bool> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return false;
        }
        return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
    };
    const auto maximized = flag("maximized"), noticeShown = flag("tray_notice_shown");
    if (!x || !y || !width || !height || *width < 1 || *height < 1 || !maximized || !noticeShown) {
        return std::nullopt;
    }
    return RememberedWindow{QPoint(*x, *y), QSize(*width, *height), *maximized, *noticeShown};
}

QByteArray RememberedWindow::toJson() const {
    const QJsonObject object{
        {QStringLiteral("x"), framePosition.x()}, {QStringLiteral("y"), framePosition.y()},
        {QStringLiteral("width"), size.width()},  {QStringLiteral("height"), size.height()},
        {QStringLiteral("maximized"), maximized}, {QStringLiteral("tray_notice_shown"), trayNoticeShown}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RememberedWindow> readRememberedWindow(const QString& stateFolder) {
    QFile file(QDir(stateFolder).filePath(QStringLiteral("window.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A few dozen bytes; anything much longer is not ours.
    return RememberedWindow::fromJson(file.read(4096));
}

WindowMemory::WindowMemory(MainWindow& window, std::shared_ptr<FileReceiverStore> store,
                           std::function<void(const QString&)> onSaveFailed, QObject* parent)
    : QObject(parent), _window(window), _store(std::move(store)), _onSaveFailed(std::move(onSaveFailed)) {
    _delay.setSingleShot(true);
    _delay.setInterval(kSaveDelayMs);
    connect(&_delay, &QTimer::timeout, this, &WindowMemory::flush);
    connect(&_window, &MainWindow::placementChanged, this, &WindowMemory::_changed);
    if (const auto remembered = readRememberedWindow(_store->folder())) {
        _trayNoticeShown = remembered->trayNoticeShown;
    }
    // Where it stands now was either read from the file or is the first start's place: written
    // only once it changes.
    _saved = current();
}

WindowMemory::~WindowMemory() {
    if (_delay.isActive()) {
        flush();
    }
}

RememberedWindow WindowMemory::current() const {
    return RememberedWindow{_window.normalFramePosition(), _window.normalSize(), _window.isMaximized(),
                            _trayNoticeShown};
}

void WindowMemory::noteTrayNoticeShown() {
    _trayNoticeShown = true;
    flush();
}

void WindowMemory::_changed() {
    // Minimising is no place to come back to; the place before it stays.
    if (_window.isMinimized() || !_window.normalSize().isValid()) {
        return;
    }
    _delay.start();
}

void WindowMemory::flush() {
    _delay.stop();
    const RememberedWindow now = current();
    if (_saved && *_saved == now) {
        return;
    }
    _saved = now;
    QFuture<QString> written = _store->enqueueSaveWindowPlacement(now.toJson());
    written.then(this, [this](const QString& failure) {
        if (!failure.isEmpty() && _onSaveFailed) {
            _onSaveFailed(failure);
        }
    });
}

} // namespace tidewick
