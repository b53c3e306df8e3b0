#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace tidewick {

// The store of protected values exists but cannot be used right now (locked, failing, not
// answering). Unlike a value that can never be unprotected, trying again later may work; the caller
// keeps what it has. what() is a short Chinese text for the run log.
class SecretUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a protected value is read: asking the user to unlock its store if need be, or quietly (a
// retry nobody asked for).
enum class SecretRead { MayAsk, Quietly };

// Protects the terminal credential at rest in agent.json.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The stored text form of a credential ("" stays ""). Throws SecretUnavailableError when the
    // store that should hold it cannot take it right now.
    virtual QString protect(const QString& plain) = 0;
    // Like protect, for a credential found stored as plain text that is to be protected now: throws
    // SecretUnavailableError whenever the store cannot take it, also where protect would let the
    // plain text stay as it is. Returns the plain credential only when there is no protection at all.
    virtual QString protectStoredPlain(const QString& plain) { return protect(plain); }
    // True when the stored text is in this protector's protected form.
    virtual bool isProtected(const QString& stored) const = 0;
    // The plain credential of a protected text. Throws SecretUnavailableError when it cannot be read
    // now but may be later, any other std::runtime_error when it can never be unprotected (written by
    // another user or on another machine, or no longer there).
    virtual QString unprotect(const QString& stored) = 0;
    // Like unprotect, for a retry nobody asked for: it never asks the user anything (no unlock
    // prompt), so a store that is still locked throws SecretUnavailableError at once.
    virtual QString unprotectQuietly(const QString& stored) { return unprotect(stored); }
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
