#include "features/releases/releases_feature.h"

#include <QUrl>

#include "core/load_reporting.h"
#include "core/mobile_requests.h"
#include "features/receiver_context.h"

#include <QPointer>

namespace tidewick {

using namespace Qt::StringLiterals;

ReleasesFeature::ReleasesFeature(ReceiverContext& context) : QObject(context.owner()), _context(context) {}

void ReleasesFeature::_changed() {
    _context.notifyChanged();
    Q_EMIT releasesChanged();
}

bool ReleasesFeature::desktopUpdateAvailable() const {
    if (!_releaseFeed) {
        return false;
    }
    const qint64 latest = _releaseFeed->latest.buildNumber;
    return latest > 0 && _desktopBuildNumber < latest;
}

QCoro::Task<void> ReleasesFeature::loadDesktopVersionInfo() {
    std::optional<QString> productVersion;
    try {
        // The reader can be replaced, also by a null pointer, which ends like unreadable
        // information: the earlier version stays.
        if (_versionReader) {
            productVersion = _versionReader->productVersion();
        }
    } catch (const std::exception&) {
        // Unreadable version information changes nothing.
    }
    if (!productVersion) {
        co_return;
    }
    const DesktopVersionInfo info = splitProductVersion(*productVersion);
    _desktopVersion = info.version;
    _desktopBuildNumber = info.buildNumber;
    _versionInfoLoaded = true;
    _changed();
}

QCoro::Task<void> ReleasesFeature::checkDesktopUpdate() {
    // Failed until a usable feed arrives: an earlier feed must not pass for this check's answer.
    _updateCheckFailed = true;
    if (trimServerUrl(_context.config().serverUrl).isEmpty()) {
        co_return;
    }
    // Named, not temporaries: GCC 12 may destroy a temporary argument of a co_awaited coroutine
    // call twice.
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this] { return _fetchReleaseFeed(); };
    const std::optional<QString> noErrorText;
    co_await runSilent(this, &_appReleaseBusy, _context.errors(), noErrorText, notify, fetch);
}

QCoro::Task<void> ReleasesFeature::_fetchReleaseFeed() {
    QPointer<ReleasesFeature> self(this);
    http::Request request =
        mobile::publicGet(_context.config(), u"/api/app/releases?app=receiver&platform="_s + _releasePlatform,
                          _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (const auto answer = mobile::okAnswerObject(response)) {
        AppReleaseFeed feed = AppReleaseFeed::fromJson(*answer);
        if (!offeredOn(feed.latest, _releasePlatform)) {
            // Not a release of this platform: like a feed that could not be used.
            co_return;
        }
        _releaseFeed = std::move(feed);
        _updateCheckFailed = false;
    }
}

bool ReleasesFeature::offeredOn(const AppRelease& release, const QString& platform) {
    if (platform == u"windows" || release.downloadUrl.isEmpty()) {
        return true;
    }
    const QString path = QUrl(release.downloadUrl).path().toLower();
    return !path.endsWith(u".exe"_s) && !path.endsWith(u".msi"_s) && !path.endsWith(u".msix"_s);
}

} // namespace tidewick
