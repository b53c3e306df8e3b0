#include "platform/win32/integrity_level.h"

#include <memory>
#include <vector>

namespace tidewick::win32 {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

std::optional<DWORD> tokenLevel(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return std::nullopt;
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenIntegrityLevel, nullptr, 0, &size);
    if (size < sizeof(TOKEN_MANDATORY_LABEL))
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenIntegrityLevel, buffer.data(), size, &size))
        return std::nullopt;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    PSID sid = label->Label.Sid;
    if (!sid || !IsValidSid(sid))
        return std::nullopt;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0)
        return std::nullopt;
    return *GetSidSubAuthority(sid, count - 1);
}

} // namespace

IntegrityApi IntegrityApi::system() {
    return IntegrityApi{
        .windowProcessLevel = [](HWND window) -> std::optional<DWORD> {
            DWORD processId = 0;
            if (!GetWindowThreadProcessId(window, &processId) || processId == 0)
                return std::nullopt;
            const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
            if (!process)
                return std::nullopt;
            return tokenLevel(process.get());
        },
        .ownLevel = []() -> std::optional<DWORD> { return tokenLevel(GetCurrentProcess()); },
    };
}

bool runsAboveUs(HWND window, const IntegrityApi& api) {
    if (!window)
        return false;
    const std::optional<DWORD> theirs = api.windowProcessLevel(window);
    const std::optional<DWORD> ours = api.ownLevel();
    return theirs && ours && *theirs > *ours;
}

} // namespace tidewick::win32
