#pragma once

#include "desktop/secret_protector.h"

#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

namespace tidewick {

// Keeps the terminal credential in the freedesktop Secret Service (the user's keyring, through
// QtKeychain); agent.json then holds only the marker "keyring:" followed by the entry's key. When no
// keyring answers, the credential stays as plain text in the owner-only file and takeWarning()
// hands out one warning for the run log.
//
// Every keyring call runs on one keyring thread shared by the whole process (QtKeychain queues its
// jobs in one process-wide executor); the calling thread waits for the answer at most `limit`.
// protect, isProtected and unprotect may be called from any thread except the keyring thread; they
// block, so the store calls them on its pool threads. After a call ran into the limit, the keyring
// counts as unreachable for the rest of the process.
class KeyringSecretProtector final : public SecretProtector {
public:
    static constexpr QStringView markerPrefix = u"keyring:";

    // `service` names the keyring entries of this program, `key` the entry this protector writes.
    KeyringSecretProtector(QString service, QString key,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Writes the credential into the keyring and returns the marker; returns the plain credential
    // when no keyring is reachable. An empty credential removes the entry and stays "".
    QString protect(const QString& plain) override;
    // True for a marker. For a plain credential, finds out (once) whether a keyring is reachable,
    // so that a credential that must stay plain is reported.
    bool isProtected(const QString& stored) const override;
    // Reads the credential of a marker; throws std::runtime_error when the keyring has no such
    // entry or cannot be reached.
    QString unprotect(const QString& stored) override;
    QString takeWarning() override;

    // The text of the plain-storage warning.
    static QString plainStorageWarning();

private:
    struct Answer {
        bool ok = false;      // the job succeeded
        bool reached = false; // the keyring answered (also with "no such entry")
        QString text;
        QString error;
    };
    enum class Kind { Read, Write, Delete };
    Answer run(Kind kind, const QString& key, const QString& text = QString()) const;
    void notePlainStorage() const;

    const QString _service;
    const QString _key;
    const std::chrono::milliseconds _limit;

    mutable QMutex _mutex;
    mutable std::optional<bool> _reachable; // known once a call got through or failed
    mutable bool _stalled = false;          // a call ran into the limit
    mutable bool _warningOwed = false;
    mutable bool _warned = false;
};

} // namespace tidewick
