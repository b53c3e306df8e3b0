// The session's text frames as its feature object handles them: any text either fails (the session
// then reconnects) or is handled with the recording delivery fake; the controller's lists stay
// within their caps.

#include "controller_fixture.h"
#include "fuzz_support.h"

#include <cstdlib>

#include <memory>

namespace {

tidewick::test::ControllerFixture* fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tidewick::fuzz::startApplication(argc, argv);
    fixture = new tidewick::test::ControllerFixture;
    fixture->load();
    // The controller ends, and its store's writers finish, before the static objects they use go away
    // (waiting for the first save here makes sure those objects exist before the exit handler).
    (void)fixture->savedState();
    std::atexit([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tidewick::ReceiverController& controller = *fixture->controller;
    // Frames arrive as WebSocket text: invalid UTF-8 reaches the controller already replaced.
    const QString text = QString::fromUtf8(tidewick::fuzz::bytes(data, size));
    try {
        tidewick::test::runTask(controller.sessionFeature().handleFrame(text));
    } catch (const std::exception&) {
        // An undecodable frame: the session loop treats it as a connection failure.
    }
    fixture->delivery->calls.clear();
    if (controller.messages().size() > tidewick::MessageBookFeature::maxMessages ||
        controller.logs().size() > tidewick::RunLogFeature::maxLogs) {
        tidewick::fuzz::fail("history beyond its cap");
    }
    return 0;
}
