// The suspend and resume notifications of the message-only window under wine: the reading of
// WM_POWERBROADCAST, and the window that hands a posted broadcast to its callback from the thread's
// message loop.

#include "platform/win32/power_events.h"
#include "win32_check.h"

#include <windows.h>

#include <vector>

using namespace tidewick::win32;

namespace {

// Runs the thread's messages until none is left.
void pumpMessages() {
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

} // namespace

TW_TEST(power_broadcasts_are_read_as_resume_suspend_or_nothing) {
    struct Case {
        UINT message;
        WPARAM wParam;
        std::optional<PowerChange> expected;
    };
    const Case cases[] = {
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, PowerChange::Resumed},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, PowerChange::Resumed},
        {WM_POWERBROADCAST, PBT_APMSUSPEND, PowerChange::Suspending},
        {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, std::nullopt},
        {WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, std::nullopt},
        {WM_TIMER, PBT_APMRESUMEAUTOMATIC, std::nullopt},
    };
    for (const Case& c : cases) {
        TW_CHECK(powerChangeOf(c.message, c.wParam) == c.expected);
    }
}

TW_TEST(the_message_only_window_hands_posted_broadcasts_to_its_callback) {
    std::vector<PowerChange> seen;
    {
        PowerEventWindow window([&seen](PowerChange change) { seen.push_back(change); });
        TW_REQUIRE(window.window() != nullptr);
        // A window of the message-only kind: it has no place among the desktop's windows.
        TW_CHECK(GetAncestor(window.window(), GA_PARENT) != GetDesktopWindow());
        TW_CHECK(PostMessageW(window.window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
        TW_CHECK(PostMessageW(window.window(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0));
        TW_CHECK(PostMessageW(window.window(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
        pumpMessages();
        TW_CHECK_EQ(seen.size(), size_t(2));
        TW_CHECK(seen.size() == 2 && seen[0] == PowerChange::Suspending && seen[1] == PowerChange::Resumed);

        // A second window beside it (the class is already there) works as well.
        int second = 0;
        PowerEventWindow other([&second](PowerChange) { ++second; });
        TW_REQUIRE(other.window() != nullptr);
        TW_CHECK(PostMessageW(other.window(), WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
        pumpMessages();
        TW_CHECK_EQ(second, 1);
        TW_CHECK_EQ(seen.size(), size_t(2));
    }
}
