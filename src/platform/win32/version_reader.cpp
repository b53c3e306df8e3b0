#include "platform/win32/version_reader.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace tidewick::win32 {

namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

// The string `name` of the StringFileInfo table for one language and code page.
std::optional<std::wstring> queryString(const std::vector<unsigned char>& block, Translation translation,
                                        const wchar_t* name) {
    wchar_t subBlock[96];
    std::swprintf(subBlock, sizeof subBlock / sizeof subBlock[0], L"\\StringFileInfo\\%04x%04x\\%ls",
                  translation.language, translation.codePage, name);
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValueW takes a non-const block but does not change it.
    auto* data = const_cast<unsigned char*>(block.data());
    if (!VerQueryValueW(data, subBlock, &value, &length) || value == nullptr || length == 0) {
        return std::nullopt;
    }
    // The length counts characters and usually includes the terminating zero.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<std::wstring> readProductVersion(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }

    // The languages the resource declares come first; then the usual tables of resources that
    // declare none (US English and Simplified Chinese, Unicode and Windows code pages).
    std::vector<Translation> translations;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && value != nullptr) {
        const auto* declared = static_cast<const Translation*>(value);
        for (UINT i = 0; i < length / sizeof(Translation); ++i) {
            translations.push_back(declared[i]);
        }
    }
    for (Translation fallback :
         {Translation{0x0409, 1200}, Translation{0x0409, 1252}, Translation{0x0804, 1200},
          Translation{0x0804, 936}, Translation{0x0000, 1200}}) {
        translations.push_back(fallback);
    }
    for (const Translation& translation : translations) {
        if (auto text = queryString(block, translation, L"ProductVersion")) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> readRunningProductVersion() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD written = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (written == 0) {
            return std::nullopt;
        }
        if (written < path.size()) {
            path.resize(written);
            break;
        }
        // Truncated: try again with a larger buffer (long paths).
        if (path.size() >= 32768) {
            return std::nullopt;
        }
        path.resize(path.size() * 2);
    }
    return readProductVersion(path);
}

} // namespace tidewick::win32
