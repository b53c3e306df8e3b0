#pragma once

// The running program's version and the check for a newer published release. One object of the
// receiver's core, owned by its context's owner.

#include "core/executable_version.h"
#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tidewick {

class ReceiverContext;

class ReleasesFeature final : public QObject {
    Q_OBJECT

public:
    // The context gives the service address, the HTTP client and the request limit, and is told of
    // every change (its general change notification).
    explicit ReleasesFeature(ReceiverContext& context);

    const std::optional<AppReleaseFeed>& releaseFeed() const { return _releaseFeed; }
    bool appReleaseBusy() const { return _appReleaseBusy; }
    // The last checkDesktopUpdate received no usable feed (releaseFeed may still hold an older one).
    bool updateCheckFailed() const { return _updateCheckFailed; }
    const QString& desktopVersion() const { return _desktopVersion; }
    qint64 desktopBuildNumber() const { return _desktopBuildNumber; }
    bool versionInfoLoaded() const { return _versionInfoLoaded; }
    // The feed's latest release has a higher build number than the running program.
    bool desktopUpdateAvailable() const;

    // The running program's version, from the version reader; unreadable information changes nothing.
    QCoro::Task<void> loadDesktopVersionInfo();
    // The service's release feed (public, no pairing needed). A failure keeps the feed there was and
    // leaves updateCheckFailed set.
    QCoro::Task<void> checkDesktopUpdate();
    // The platform whose releases the service is asked for: this program's own ("windows" or
    // "linux"); a test may ask as the other one.
    const QString& releasePlatform() const { return _releasePlatform; }
    void setReleasePlatform(QString platform) { _releasePlatform = std::move(platform); }
    // Whether a release can be offered on `platform`: a Linux program never offers a Windows
    // installer (a service that does not know the platform answers with the Windows release).
    static bool offeredOn(const AppRelease& release, const QString& platform);

    // Where the running executable's version comes from (the compiled-in text unless replaced).
    void setVersionReader(std::shared_ptr<ExecutableVersionReader> reader) {
        _versionReader = std::move(reader);
    }

Q_SIGNALS:
    // Anything of this feature changed (the version read, a check begun or ended), at once.
    void releasesChanged();

private:
    QCoro::Task<void> _fetchReleaseFeed();
    void _changed();

    ReceiverContext& _context;
#ifdef Q_OS_WIN
    QString _releasePlatform = QStringLiteral("windows");
#else
    QString _releasePlatform = QStringLiteral("linux");
#endif
    std::optional<AppReleaseFeed> _releaseFeed;
    bool _appReleaseBusy = false;
    bool _updateCheckFailed = false;
    QString _desktopVersion;
    qint64 _desktopBuildNumber = 0;
    bool _versionInfoLoaded = false;
    std::shared_ptr<ExecutableVersionReader> _versionReader = std::make_shared<CompiledVersionReader>();
};

} // namespace tidewick
