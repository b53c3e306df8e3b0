#pragma once

#include <chrono>

namespace tidewick {

// Every period the controller uses, in one place. The program runs with standard(); tests may
// shorten them to exercise the idle and reconnect paths quickly.
struct ControllerTimings {
    std::chrono::milliseconds keepAlive{24'000};
    std::chrono::milliseconds idleCheck{5'000};
    std::chrono::milliseconds idleLimit{120'000};
    std::chrono::milliseconds reconnectDelay{2'000};
    // After this many failed attempts in a row the delay doubles with each further failure, with
    // random jitter, up to the cap; a success, a refresh, a network change or a wake-up bring it
    // back to reconnectDelay.
    int reconnectSteadyFailures = 5;
    std::chrono::milliseconds reconnectDelayCap{30'000};
    // With each keep-alive a protocol-level ping goes too; when nothing at all came back this long
    // after it, the link is ended (the read-idle limit stays the outer bound).
    std::chrono::milliseconds keepAliveAnswerLimit{10'000};
    // After a wake-up or a network change the link gets this long to answer a keep-alive; without
    // an answer it is ended and the next attempt starts at once.
    std::chrono::milliseconds linkCheckLimit{5'000};
    // The session looks at a clock that runs on through sleep this often; a look that comes this
    // much later than asked was a sleep the system did not tell of, and counts as a wake-up.
    std::chrono::milliseconds clockJumpCheck{5'000};
    std::chrono::milliseconds clockJumpLimit{30'000};
    std::chrono::milliseconds requestLimit{15'000};
    std::chrono::milliseconds uploadLimit{60'000};
    // The whole opening of the session's socket: connection, TLS and the upgrade's answer. The
    // socket has no limit of its own; a link that takes the connection and never answers the
    // upgrade would otherwise hold the session at "connecting" for good.
    std::chrono::milliseconds sessionOpenLimit{15'000};
    std::chrono::milliseconds copyFeedback{1'200};
    // While the stored credential cannot be read (keyring locked or not answering), the session
    // loop asks the keyring again this often instead of connecting.
    std::chrono::milliseconds credentialRetry{30'000};
    // Changes made within this time after a first one reach the screens together, as one redraw
    // (a display frame: the screens are never later than the next frame would show them). Zero
    // tells the screens of every change at once.
    std::chrono::milliseconds changeNotification{16};
    // While changes keep coming (a burst of frames), the screens are told at most this often: a
    // change within this time after the last telling waits until it has passed. Redrawing a pane
    // for every display frame of a burst would take the cores the frames need.
    std::chrono::milliseconds changeNotificationSpacing{100};
    // The history file is written at most this often: the first change after a quiet spell is
    // written at once, the changes of a burst together once this time has passed since the last
    // write began (a burst would otherwise keep a core busy rewriting the whole history). The
    // changes of a paste frame are written once it is handled (acknowledged), or after this time
    // if its delivery takes longer. Zero writes after every event with changes.
    std::chrono::milliseconds stateSaveSpacing{100};

    static ControllerTimings standard() { return {}; }
};

} // namespace tidewick
