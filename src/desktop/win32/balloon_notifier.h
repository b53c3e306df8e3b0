#pragma once

// System notifications on Windows without a Start-menu registration: the balloon of a notification-area
// icon (Windows 10 and later show it as a toast). The icon appears for the notification and is removed
// when the balloon is clicked, times out or is closed. A click arrives as NIN_BALLOONUSERCLICK on a
// hidden window of the calling thread, whose message loop (Qt's, on the UI thread) dispatches it. Qt-free.

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tidewick::win32 {

// A notification the shell did not take; what() is UTF-8.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BalloonNotifier {
public:
    static constexpr UINT callbackMessage = WM_APP + 0x54;
    static constexpr UINT iconId = 0x7477;

    BalloonNotifier() = default;
    ~BalloonNotifier();
    BalloonNotifier(const BalloonNotifier&) = delete;
    BalloonNotifier& operator=(const BalloonNotifier&) = delete;

    // Creates the hidden window that receives the icon's messages; the application name becomes the
    // icon's tooltip. False, with setupError(), when the window cannot be created.
    bool setup(const std::wstring& appName);
    const std::string& setupError() const { return _setupError; }

    // Shows the balloon (a newer one replaces the one shown). Throws NotificationError.
    void show(const std::wstring& id, const std::wstring& title, const std::wstring& body, bool silent);

    // Called with the identifier of the clicked notification.
    void setClickHandler(std::function<void(const std::wstring&)> handler) { _onClick = std::move(handler); }

    HWND window() const { return _window; }
    bool iconShown() const { return _iconShown; }
    const std::wstring& shownId() const { return _shownId; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onIconMessage(UINT event);
    void removeIcon();
    NOTIFYICONDATAW iconData() const;

    HWND _window = nullptr;
    std::wstring _appName;
    std::string _setupError;
    bool _iconShown = false;
    std::wstring _shownId;
    std::function<void(const std::wstring&)> _onClick;
};

// Copies text into a fixed buffer of `capacity` units with its terminator, never cutting a surrogate pair.
void copyTruncated(wchar_t* target, size_t capacity, const std::wstring& text);

} // namespace tidewick::win32
