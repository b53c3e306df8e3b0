#include "core/secret_protector.h"

#include "platform/win32/dpapi_protection.h"

#include <stdexcept>

namespace tidewick {

namespace {

// The credential protected for the current Windows user ("dpapi:" + base64).
class DpapiSecretProtector final : public SecretProtector {
public:
    QString protect(const QString& plain) override {
        const QByteArray utf8 = plain.toUtf8();
        return QString::fromStdString(win32::protectSecret(std::string_view(utf8.constData(), utf8.size())));
    }
    bool isProtected(const QString& stored) const override {
        return win32::isProtectedSecret(stored.toStdString());
    }
    QString unprotect(const QString& stored) override {
        try {
            return QString::fromStdString(win32::unprotectSecret(stored.toStdString()));
        } catch (const win32::SecretProtectionError& error) {
            throw std::runtime_error(error.what());
        }
    }
};

} // namespace

std::shared_ptr<SecretProtector> platformSecretProtector() {
    return std::make_shared<DpapiSecretProtector>();
}

} // namespace tidewick
