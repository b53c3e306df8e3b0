#pragma once

#include <QString>

#include <memory>

namespace tidewick {

// Protects the terminal credential at rest in agent.json.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The stored text form of a credential ("" stays "").
    virtual QString protect(const QString& plain) = 0;
    // True when the stored text is in this protector's protected form.
    virtual bool isProtected(const QString& stored) const = 0;
    // The plain credential of a protected text; throws std::runtime_error when it cannot be unprotected.
    virtual QString unprotect(const QString& stored) = 0;
    // A line for the run log ("warn") that the protector owes, handed out once and then "": set when
    // the credential has to stay as plain text in the owner-only file because no keyring is
    // reachable. Safe to call from any thread; the controller asks after loading the configuration.
    virtual QString takeWarning() { return {}; }
};

// Stores the credential as it is (the file itself is kept readable by its owner only).
class PlainSecretProtector final : public SecretProtector {
public:
    QString protect(const QString& plain) override { return plain; }
    bool isProtected(const QString&) const override { return false; }
    QString unprotect(const QString& stored) override { return stored; }
};

// The platform's protector: the user-scoped data protection API on Windows, the freedesktop Secret
// Service on Linux (plain in the owner-only file when no keyring is reachable).
std::shared_ptr<SecretProtector> platformSecretProtector();

} // namespace tidewick
