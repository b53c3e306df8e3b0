#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace tidewick {

// The waits of a delivery: before the paste chord and before Enter.
struct DeliveryDelays {
    std::chrono::milliseconds beforePaste{80};
    std::chrono::milliseconds beforeEnter{40};
};

// Waits without blocking the event loop (a precise single-shot timer).
QCoro::Task<void> waitWithoutBlocking(std::chrono::milliseconds duration);

} // namespace tidewick
