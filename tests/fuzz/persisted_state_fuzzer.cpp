// desktop-state.json as read at start: any text either fails with the format error or gives a state
// that survives its own encoding unchanged.

#include "core/errors.h"
#include "core/models.h"
#include "fuzz_support.h"

using tidewick::ReceiverPersistedState;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tidewick::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReceiverPersistedState state;
    try {
        state = ReceiverPersistedState::decode(tidewick::fuzz::bytes(data, size));
    } catch (const tidewick::JsonFormatError&) {
        return 0;
    }
    for (qint64 id : state.hiddenDeliveryIds) {
        if (id <= 0) {
            tidewick::fuzz::fail("a hidden delivery id that is not positive was kept");
        }
    }
    const QByteArray text = state.encode();
    ReceiverPersistedState again;
    try {
        again = ReceiverPersistedState::decode(text);
    } catch (const tidewick::JsonFormatError&) {
        tidewick::fuzz::fail("the encoded state does not read back");
    }
    if (!(again == state)) {
        tidewick::fuzz::fail("the encoded state reads back different");
    }
    return 0;
}
