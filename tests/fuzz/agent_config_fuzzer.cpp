// agent.json as read at start: any text gives a configuration (never an exception), with a
// normalised delivery mode and a service address that is not blank; a protected credential that
// cannot be unprotected leaves the receiver unpaired.

#include "core/desktop_store.h"
#include "fakes.h"
#include "fuzz_support.h"

using tidewick::AgentConfig;
using tidewick::FileReceiverStore;

namespace {

void check(const AgentConfig& config) {
    // The mode is written back as one of its three words, whatever the file held.
    const QString mode = config.toJson().value(QStringLiteral("delivery_mode")).toString();
    if (mode != u"auto_paste" && mode != u"manual_copy" && mode != u"type_text") {
        tidewick::fuzz::fail("delivery mode not normalised");
    }
    if (config.serverUrl.trimmed().isEmpty()) {
        tidewick::fuzz::fail("blank service address");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tidewick::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = tidewick::fuzz::bytes(data, size);
    tidewick::PlainSecretProtector plain;
    tidewick::test::ReversingProtector reversing;
    const AgentConfig asStored = FileReceiverStore::decodeConfig(text, plain);
    const AgentConfig unprotected = FileReceiverStore::decodeConfig(text, reversing);
    check(asStored);
    check(unprotected);
    if (reversing.isProtected(asStored.secret) && asStored.secret.mid(5).startsWith(u'!') &&
        (unprotected.registered || !unprotected.secret.isEmpty())) {
        tidewick::fuzz::fail("an unreadable protected credential kept the receiver paired");
    }
    return 0;
}
