// Notifications as balloons of a notification-area icon, with the click routed to the shown notification.
#include "desktop/win32/balloon_notifier.h"
#include "win32_check.h"

#include <shellapi.h>

#include <vector>

using namespace tidewick::win32;

namespace {

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What the shell sends for an event of our icon (NOTIFYICON_VERSION_4 layout).
void iconEvent(const BalloonNotifier& notifier, UINT event) {
    SendMessageW(notifier.window(), BalloonNotifier::callbackMessage, 0,
                 MAKELPARAM(event, BalloonNotifier::iconId));
}

// The one notifier of the program (hiding windows is slow under wine without a window manager).
BalloonNotifier& notifier(std::vector<std::wstring>& clicks) {
    static BalloonNotifier instance;
    static bool ready = instance.setup(L"潮汐灯芯接收端");
    TW_REQUIRE(ready);
    instance.setClickHandler([&clicks](const std::wstring& id) { clicks.push_back(id); });
    return instance;
}

} // namespace

TW_TEST(show_before_setup_fails) {
    BalloonNotifier unprepared;
    TW_CHECK_THROWS(unprepared.show(L"id", L"内容已复制", L"body", false), NotificationError, (void)e);
}

TW_TEST(click_on_the_balloon_reports_its_identifier_and_removes_the_icon) {
    std::vector<std::wstring> clicks;
    BalloonNotifier& n = notifier(clicks);
    n.show(L"first", L"内容已复制",
           L"如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车。\n内容：你好", false);
    TW_CHECK(n.iconShown());
    pump();
    iconEvent(n, NIN_BALLOONSHOW);
    TW_CHECK(clicks.empty());
    iconEvent(n, NIN_BALLOONUSERCLICK);
    TW_CHECK(clicks == std::vector<std::wstring>{L"first"});
    TW_CHECK(!n.iconShown());
    // A second click of the same balloon finds nothing.
    iconEvent(n, NIN_BALLOONUSERCLICK);
    TW_CHECK_EQ(clicks.size(), size_t(1));
}

TW_TEST(a_newer_balloon_replaces_the_shown_one) {
    std::vector<std::wstring> clicks;
    BalloonNotifier& n = notifier(clicks);
    n.show(L"older", L"内容已复制", L"a", false);
    n.show(L"newer", L"内容已复制", L"b", true);
    TW_CHECK_EQ(n.shownId(), std::wstring(L"newer"));
    iconEvent(n, NIN_BALLOONUSERCLICK);
    TW_CHECK(clicks == std::vector<std::wstring>{L"newer"});
}

TW_TEST(timeout_removes_the_icon_without_a_click) {
    std::vector<std::wstring> clicks;
    BalloonNotifier& n = notifier(clicks);
    n.show(L"quiet", L"内容已复制", L"a", false);
    iconEvent(n, NIN_BALLOONTIMEOUT);
    TW_CHECK(!n.iconShown());
    iconEvent(n, NIN_BALLOONUSERCLICK);
    TW_CHECK(clicks.empty());
}

TW_TEST(long_texts_are_cut_without_splitting_a_surrogate_pair) {
    wchar_t buffer[5];
    copyTruncated(buffer, 5, L"abc😀d"); // the pair would straddle the end
    TW_CHECK_EQ(std::wstring(buffer), std::wstring(L"abc"));
    copyTruncated(buffer, 5, L"ab😀d");
    TW_CHECK_EQ(std::wstring(buffer), std::wstring(L"ab😀"));
    copyTruncated(buffer, 5, L"");
    TW_CHECK_EQ(std::wstring(buffer), std::wstring());

    std::vector<std::wstring> clicks;
    std::wstring longBody(600, L'字');
    notifier(clicks).show(L"long", std::wstring(100, L'题'), longBody, false);
    iconEvent(notifier(clicks), NIN_BALLOONTIMEOUT);
}
