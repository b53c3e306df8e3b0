#include "platform/windows/version_reader_win.h"

#include "platform/win32/version_reader.h"

namespace tidewick {

std::optional<QString> Win32ExecutableVersionReader::productVersion() {
    const auto text = win32::readRunningProductVersion();
    if (!text) {
        return std::nullopt;
    }
    return QString::fromStdWString(*text);
}

} // namespace tidewick
