#pragma once

// The product version text of an executable's version resource ("ProductVersion" of its
// StringFileInfo block), read with the version information API. Qt-free.

#include <optional>
#include <string>

namespace tidewick::win32 {

// The ProductVersion of the module file at `path`. Nothing when the file has no version resource
// or no ProductVersion string in any of its languages.
std::optional<std::wstring> readProductVersion(const std::wstring& path);

// The ProductVersion of the running executable.
std::optional<std::wstring> readRunningProductVersion();

} // namespace tidewick::win32
