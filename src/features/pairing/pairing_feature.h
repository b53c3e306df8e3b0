#pragma once

// The pairing of this terminal with the service: enrolling with a pairing code, resetting it, and
// saving the configuration with its credential, also when its keyring cannot give or take the
// credential for now (locked, failing, not answering). The receiver then stays paired and
// agent.json keeps what it holds; the run log and the error banner say so, and the keyring is asked
// again at refresh and while the session loop waits. One object of the receiver's core: its context
// keeps the configuration, the status, the run log and errorMessage.

#include "core/secret_protector.h"
#include "features/receiver_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace tidewick {

class PairingFeature final : public QObject {
    Q_OBJECT

public:
    // What a pairing starts and ends besides itself: the session, and the service data of the
    // terminal.
    struct Links {
        // Ends the session loop (before the pairing is forgotten).
        std::function<void()> stopSession;
        // The terminal was paired, or its credential could be read again: the session starts anew,
        // and the history and the home pane's data are loaded, none awaited.
        std::function<void()> startPairedWork;
        // The pairing was forgotten: the service data of the old pairing goes.
        std::function<void()> forgetServiceData;
    };

    // The context gives the configuration, the store, the HTTP client and the time limits, and takes
    // the status changes, the run log's lines and errorMessage.
    PairingFeature(ReceiverContext& context, Links links);

    // A pairing request is under way.
    bool enrolling() const { return _enrolling; }
    // Why the stored credential cannot be read for now ("" when it can): the receiver stays paired
    // and asks its keyring again at refresh and while the session loop waits.
    const QString& credentialUnreadable() const { return _credentialUnreadable; }
    // The credential in memory could not be saved to its keyring yet (it is tried again at the next
    // refresh or reconnect).
    bool credentialUnsaved() const { return _credentialUnsaved; }

    // Pairs with the service at that address (trimmed) with the code: the terminal keeps its
    // identity, the delivery mode goes back to auto_paste, and the session starts. A blank address
    // or code, a refusal or a failed request is shown in errorMessage and passed on.
    QCoro::Task<void> enroll(QString code, QString serverUrl);
    // Ends the session and forgets the pairing (the address and the delivery mode stay).
    QCoro::Task<void> resetEnrollment();

    // Saves the configuration; a credential that its keyring cannot take for now stays unsaved (and
    // is saved again at the next refresh or reconnect) and the error is passed on.
    QCoro::Task<void> saveConfig();
    // Asks again for a credential that could not be read or saved; on success the session is
    // (re)started. Never fails.
    QCoro::Task<void> retryCredential(SecretRead read);
    // The stored credential could not be read at start: why (it is logged and shown).
    void noteCredentialUnreadable(const QString& reason);
    // The text of a call that needs the pairing when the receiver is not (or not yet) usable.
    QString notPairedText() const;

Q_SIGNALS:
    // enrolling() changed, after the receiver's change notification.
    void enrollingChanged(bool enrolling);
    // The terminal was paired (enroll) or unpaired (resetEnrollment): config().registered() is
    // `registered` now. Told once the status and the run log say so.
    void pairingChanged(bool registered);
    // credentialUnreadable() or credentialUnsaved() changed (noted, read or saved at last, or
    // cleared by a pairing or a reset), once the run log and errorMessage say so.
    void credentialChanged();

private:
    void _noteCredentialProblem(const QString& text);
    void _clearCredentialProblem();
    // Tells credentialChanged when the credential's state is no longer the one given.
    void _tellCredential(const QString& unreadableBefore, bool unsavedBefore);

    ReceiverContext& _context;
    Links _links;
    bool _enrolling = false;
    // The credential: why the stored one cannot be read for now, whether the one in memory could not
    // be saved yet, and the text they put into errorMessage.
    QString _credentialUnreadable;
    bool _credentialUnsaved = false;
    QString _credentialNotice;
};

} // namespace tidewick
