#include "core/desktop_store.h"
#include "core/secret_protector.h"
#include "platform/linux/keyring_secret_protector.h"

namespace tidewick {

// The credential lives in the user's keyring, one entry per state folder; without a keyring it stays
// as it is, in a file that only its owner can read.
std::shared_ptr<SecretProtector> platformSecretProtector() {
    return std::make_shared<KeyringSecretProtector>(QStringLiteral("tidewick"),
                                                    QStringLiteral("terminal-credential:") +
                                                        FileReceiverStore::defaultFolder());
}

} // namespace tidewick
