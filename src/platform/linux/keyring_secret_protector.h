#pragma once

#include "core/secret_protector.h"

#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

namespace tidewick {

// Keeps the terminal credential in the user's keyring (the freedesktop Secret Service, or KWallet on
// Plasma, through QtKeychain); agent.json then holds only the marker "keyring:" followed by the
// entry's key.
//
// What a failed keyring call means decides where the credential goes:
// - no keyring on the session bus at all (no bus, or no keyring service running or startable): a new
//   credential stays as plain text in the owner-only file, and takeWarning() hands out one warning;
// - a keyring that is there but locked, failing or not answering: SecretUnavailableError, so that the
//   caller keeps the credential where it is and tries again later. A credential is never written
//   out as plain text because a keyring call failed or was slow;
// - a keyring that answers that it has no such entry (and none behind a lock): the marker can never
//   be read, std::runtime_error.
//
// Every keyring call runs on one keyring thread shared by the whole process (QtKeychain queues its
// jobs in one process-wide executor); the calling thread waits for the answer at most `limit`. A call
// that ran into the limit keeps the keyring thread busy until its late answer comes; until then every
// other call fails at once as "not answering" instead of queueing behind it.
// protect, isProtected and unprotect may be called from any thread except the keyring thread; they
// block, so the store calls them on its pool threads.
class KeyringSecretProtector final : public SecretProtector {
public:
    static constexpr QStringView markerPrefix = u"keyring:";

    // `service` names the keyring entries of this program, `key` the entry this protector writes.
    KeyringSecretProtector(QString service, QString key,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Writes the credential into the keyring and returns the marker (without a keyring call when the
    // entry already holds it); returns the plain credential when there is no keyring at all. An
    // empty credential removes the entry and stays "".
    QString protect(const QString& plain) override;
    QString protectStoredPlain(const QString& plain) override;
    // True for a marker. For a plain credential, finds out whether there is a keyring at all, so that
    // a credential that must stay plain is reported.
    bool isProtected(const QString& stored) const override;
    // Reads the credential of a marker (the keyring may ask the user to unlock it).
    QString unprotect(const QString& stored) override;
    // Reads it only when the keyring is running and the entry is not locked: never starts the keyring
    // service nor asks the user anything.
    QString unprotectQuietly(const QString& stored) override;
    QString takeWarning() override;

    // The text of the plain-storage warning.
    static QString plainStorageWarning();

private:
    QString read(const QString& stored, bool quietly);
    // `keepPlainInFile`: a credential that is in the file as plain text already may stay there while
    // the keyring cannot take it.
    QString store(const QString& plain, bool keepPlainInFile);
    // The reason a marker cannot be read now, when the keyring said it has no such entry: libsecret
    // also says so when the entry is there but the user did not unlock it. Nothing when the entry is
    // really not there.
    std::optional<QString> hiddenEntryReason(const QString& key) const;
    bool noKeyringAtAll() const;
    void remember(const QString& key, const QString& plain);
    void notePlainStorage() const;

    const QString _service;
    const QString _key;
    const std::chrono::milliseconds _limit;

    mutable QMutex _mutex;
    // The credential that the entry of `_key` is known to hold (read or written during this run).
    std::optional<QString> _known;
    // The plain credential last found in the file: while the keyring cannot take it, it stays there.
    mutable QString _plainInFile;
    mutable bool _warningOwed = false;
    mutable bool _warned = false;
};

} // namespace tidewick
