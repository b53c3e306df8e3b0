#pragma once

// The Windows source of the running executable's product version: its version resource.

#include "core/executable_version.h"

namespace tidewick {

class Win32ExecutableVersionReader final : public ExecutableVersionReader {
public:
    std::optional<QString> productVersion() override;
};

} // namespace tidewick
