#include "desktop/secret_protector.h"

namespace tidewick {

// No keyring yet: the credential stays as it is, in a file that only its owner can read.
std::shared_ptr<SecretProtector> platformSecretProtector() {
    return std::make_shared<PlainSecretProtector>();
}

} // namespace tidewick
