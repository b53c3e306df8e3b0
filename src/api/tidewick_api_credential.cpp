// A credential that its keyring cannot give or take for now (locked, failing, not answering). The
// receiver stays paired and agent.json keeps what it holds; the run log and the error banner say
// so, and the keyring is asked again at refresh and while the session loop waits.
#include "api/tidewick_api.h"
#include "storage/desktop_store.h"

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

QString unreadableText(const QString& reason) {
    return u"暂时无法从系统密钥环读取终端凭据（%1），已保留绑定，将自动重试"_s.arg(reason);
}

QString unsavedText(const QString& reason) {
    return u"终端凭据暂时无法保存到系统密钥环（%1），将自动重试"_s.arg(reason);
}

} // namespace

QString ReceiverController::_notPairedText() const {
    return _credentialUnreadable.isEmpty() ? u"请先完成接收端绑定"_s
                                           : u"终端凭据暂不可用，请解锁系统密钥环后重试"_s;
}

void ReceiverController::_noteCredentialProblem(const QString& text) {
    _credentialNotice = text;
    _errorMessage = text;
    _log(u"warn"_s, text);
}

void ReceiverController::_clearCredentialProblem() {
    if (!_credentialNotice.isEmpty() && _errorMessage == _credentialNotice) {
        _errorMessage.clear();
    }
    _credentialNotice.clear();
}

void ReceiverController::_noteCredentialUnreadable(const QString& reason) {
    _credentialUnreadable = reason;
    _noteCredentialProblem(unreadableText(reason));
}

QCoro::Task<void> ReceiverController::_saveConfig() {
    QPointer<ReceiverController> self(this);
    try {
        co_await _store->saveConfig(_config);
    } catch (const SecretUnavailableError& e) {
        // agent.json is untouched; the credential stays in memory until its keyring takes it.
        if (self && _config.registered() && !_config.secret().isEmpty() && !_credentialUnsaved) {
            _credentialUnsaved = true;
            _noteCredentialProblem(unsavedText(QString::fromUtf8(e.what())));
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    if (std::exchange(_credentialUnsaved, false) && _config.registered()) {
        _clearCredentialProblem();
        _log(u"info"_s, u"终端凭据已保存到系统密钥环"_s);
    }
    // A first save without a reachable keyring reports where the credential went.
    const QString warning = _store->protector().takeWarning();
    if (!warning.isEmpty()) {
        _log(u"warn"_s, warning);
    }
}

QCoro::Task<void> ReceiverController::_retryCredential(SecretRead read) {
    QPointer<ReceiverController> self(this);
    if (!_credentialUnreadable.isEmpty()) {
        const std::optional<QString> secret = co_await _store->retryHeldSecret(read);
        if (!self || _credentialUnreadable.isEmpty() || !_config.registered()) {
            co_return; // unpaired or paired again meanwhile
        }
        if (!secret) {
            co_return;
        }
        _config = AgentConfig(_config.serverUrl(), _config.terminalId(), *secret, true,
                              _config.deliveryMode(), _config.keepInClipboardHistory());
        _credentialUnreadable.clear();
        _clearCredentialProblem();
        _log(u"info"_s, u"已从系统密钥环读取终端凭据"_s);
        // Connect now rather than after the loop's wait, and load what needed the credential.
        _ensureSessionLoop(true);
        _startDetached(syncServerMessages());
        _startHomeLoads();
        co_return;
    }
    if (_credentialUnsaved && _config.registered()) {
        try {
            co_await _saveConfig();
        } catch (const std::exception&) {
            // Still unsaved; _saveConfig said so the first time.
        }
    }
}

} // namespace tidewick
