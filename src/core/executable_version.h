#pragma once

// The version of the running program: the product version text ("1.0.12+15") split into the version
// shown to the user and the build number that update checks compare.

#include <QString>

#include <memory>
#include <optional>

namespace tidewick {

struct DesktopVersionInfo {
    QString version;
    qint64 buildNumber = 0;

    bool operator==(const DesktopVersionInfo&) const = default;
};

// Splits at every "+": the first piece is the version, the second (when present) the build number
// in decimal; a missing or non-numeric build gives 0.
DesktopVersionInfo splitProductVersion(const QString& productVersion);

// Reads the product version of the running executable.
class ExecutableVersionReader {
public:
    virtual ~ExecutableVersionReader() = default;
    // Nothing when the version information cannot be read.
    virtual std::optional<QString> productVersion() = 0;
};

// The version text compiled into this build (the same text the Windows version block carries).
class CompiledVersionReader final : public ExecutableVersionReader {
public:
    std::optional<QString> productVersion() override { return QStringLiteral(TIDEWICK_VERSION_TEXT); }
};

} // namespace tidewick
