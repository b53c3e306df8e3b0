// The running program's version and the check for a newer published release.
#include "api/tidewick_api.h"
#include "api/tidewick_api_mobile_requests.h"

namespace tidewick {

using namespace Qt::StringLiterals;

// An update needs a feed with a positive build number above the running one: build 41 against 42
// gives true, 42 against 42 gives false. A failed check keeps an earlier feed, so this can still
// answer from it; _updateCheckFailed tells the two cases apart.
bool ReceiverController::desktopUpdateAvailable() const {
    if (!_releaseFeed) {
        return false;
    }
    const qint64 latest = _releaseFeed->latest().buildNumber();
    return latest > 0 && _desktopBuildNumber < latest;
}

QCoro::Task<void> ReceiverController::loadDesktopVersionInfo() {
    std::optional<QString> productVersion;
    try {
        if (_versionReader) {
            productVersion = _versionReader->productVersion();
        }
    } catch (const std::exception&) {
        // Unreadable version information changes nothing.
    }
    // Reached without a value when there is no reader, when it reports no version, or when it
    // threw. The version fields and _versionInfoLoaded then keep their values.
    if (!productVersion) {
        co_return;
    }
    const DesktopVersionInfo info = splitProductVersion(*productVersion);
    _desktopVersion = info.version;
    _desktopBuildNumber = info.buildNumber;
    _versionInfoLoaded = true;
    _notifyControllerListeners();
}

QCoro::Task<void> ReceiverController::checkDesktopUpdate() {
    // Failed until a usable feed arrives: an earlier feed must not pass for this check's answer.
    _updateCheckFailed = true;
    // Without a server address there is nothing to ask, and the check stays marked as failed.
    if (trimServerUrl(_config.serverUrl()).isEmpty()) {
        co_return;
    }
    const Action fetch = [this] { return _fetchReleaseFeed(); };
    co_await _runSilent(&ReceiverController::_appReleaseBusy, fetch);
}

QCoro::Task<void> ReceiverController::_fetchReleaseFeed() {
    QPointer<ReceiverController> self(this);
    http::Request request = mobile::publicGet(_config, u"/api/app/releases?app=receiver&platform=windows"_s,
                                              _timings.requestLimit);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    if (!self || response.status != 200) {
        co_return;
    }
    if (const auto answer = mobile::answerObject(response)) {
        // The feed is stored before the flag is cleared. If parsing throws, the earlier feed stays
        // and the check still counts as failed.
        _releaseFeed = AppReleaseFeed::fromJson(*answer);
        _updateCheckFailed = false;
    }
}

} // namespace tidewick
