#pragma once

// Waiting in GoogleTest tests. (QTest's QTRY_* macros report to QTest, not to GoogleTest: in a
// gtest case a timed-out QTRY only returns from the test, which then passes. Use this instead.)

#include <QElapsedTimer>
#include <QTest>

#include "test_support.h"

namespace tidewick::test {

// Runs the event loop until the condition holds or the time is up; answers the condition.
template <typename Condition> bool waitUntil(Condition&& condition, int timeoutMs = kPatienceMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs) {
            return condition();
        }
        QTest::qWait(10);
    }
    return true;
}

} // namespace tidewick::test
