/*
 * Pairs this terminal with the service, undoes the pairing, and keeps the session going while the
 * system keyring cannot give or take the credential. enroll and resetEnrollment put the new config
 * into the context first and then write it with saveConfig, which stores whatever the context
 * holds at that moment. Two states describe the keyring trouble: _credentialUnreadable, a reason
 * that is empty when all is well, and _credentialUnsaved. retryCredential works on whichever of
 * them is set. Methods that change them keep the earlier values and pass them to _tellCredential,
 * so that listeners hear only of real changes.
 */
#include "features/pairing/pairing_feature.h"

#include "core/desktop_store.h"
#include "core/errors.h"
#include "core/network_failure.h"
#include "core/service_http.h"
#include "features/receiver_context.h"

#include <QPointer>
#include <QRandomGenerator>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString enrollTimeoutText = u"登记请求超时，请检查服务端地址或网络"_s;

QString randomToken(int length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    token.reserve(length);
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) {
        token.append(QLatin1Char(alphabet[random->bounded(36)]));
    }
    return token;
}

QString unreadableText(const QString& reason) {
    return u"暂时无法从系统密钥环读取终端凭据（%1），已保留绑定，将自动重试"_s.arg(reason);
}

QString unsavedText(const QString& reason) {
    return u"终端凭据暂时无法保存到系统密钥环（%1），将自动重试"_s.arg(reason);
}

} // namespace

// The steps after an await check that the context's owner is still there rather than this object: it
// counts as gone as soon as its deletion begins, before its children (this among them) go.
PairingFeature::PairingFeature(ReceiverContext& context, Links links)
    : QObject(context.owner()), _context(context), _links(std::move(links)) {}

// ---- Enrollment ----

QCoro::Task<void> PairingFeature::enroll(QString code, QString serverUrl) {
    ErrorMessage& errorMessage = _context.errors();
    // Both input checks come before _enrolling is set, so a refused input never shows as a running
    // enrollment. The text goes to the shared error message and, as an exception, to the caller.
    if (trimServerUrl(serverUrl).isEmpty()) {
        errorMessage.set(u"服务端地址不能为空"_s);
        _context.notifyChanged();
        throw ReceiverException(errorMessage.text());
    }
    // An address typed without a scheme is the service's secure one.
    const QString address = trimServerUrl(http::withDefaultScheme(serverUrl));
    const QString trimmedCode = code.trimmed();
    if (trimmedCode.isEmpty()) {
        errorMessage.set(u"匹配码不能为空"_s);
        _context.notifyChanged();
        throw ReceiverException(errorMessage.text());
    }
    QPointer<QObject> self(_context.owner());
    _enrolling = true;
    errorMessage.clear();
    Q_EMIT enrollingChanged(true);
    _context.notifyChanged();

    // The exception is held rather than passed on at once, so that success and failure both run
    // through the steps that end the enrolling state.
    std::exception_ptr failure;
    try {
        const AgentConfig& config = _context.config();
        // Id and secret are looked at separately: a terminal that still has its id but no secret
        // keeps the id and gets a new secret. Both are copies, since the context's config may be
        // replaced while the request is under way.
        const QString terminalId = config.terminalId.isEmpty() ? randomToken(18) : config.terminalId;
        const QString secret = config.secret.isEmpty() ? randomToken(48) : config.secret;

        http::Request request;
        request.method = "POST";
        // The stand-alone config carries only the typed address, so the request goes there and not
        // to the server stored so far.
        request.url = http::baseUri(AgentConfig{address, {}, {}, false, {}}, u"/api/terminals/register"_s);
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body =
            http::jsonBody({{u"code"_s, trimmedCode}, {u"terminal_id"_s, terminalId}, {u"secret"_s, secret}});
        request.limit = _context.timings().requestLimit;
        const http::Response response = co_await http::send(_context.httpClient(), request);
        if (!self) {
            co_return;
        }
        // Only 201 counts as paired; with any other status, 200 included, the config has not been
        // changed yet.
        if (response.status != 201) {
            throw ReceiverException(http::parseErrorBody(response.text));
        }
        // Set before the save, because saveConfig writes the context's config. The delivery mode
        // starts at AutoPaste, while the two clipboard choices are read now, after the wait, and
        // carried over.
        _context.setConfig(AgentConfig{address, terminalId, secret, true, DeliveryMode::AutoPaste,
                                       _context.config().keepInClipboardHistory,
                                       _context.config().restoreClipboardAfterPaste});
        try {
            co_await saveConfig();
        } catch (const SecretUnavailableError&) {
            // The service has paired this terminal: the credential stays in memory, the session
            // runs, and the save is tried again at the next refresh or reconnect (the banner says so).
        }
        if (!self) {
            co_return;
        }
        // A new pairing ends the unreadable state. The unsaved flag is passed to _tellCredential
        // as its own earlier value, because saveConfig has already told of any change to it.
        const QString unreadableBefore = std::exchange(_credentialUnreadable, QString());
        _context.setStatus(u"终端登记成功"_s, {.serverUrl = address,
                                               .terminalId = terminalId,
                                               .registered = true,
                                               .wsConnected = false,
                                               .stage = SessionStage::Registered});
        _context.log(LogLevel::Info, u"终端登记成功"_s);
        Q_EMIT pairingChanged(true);
        _tellCredential(unreadableBefore, _credentialUnsaved);
        _links.startPairedWork();
    } catch (const std::exception& e) {
        // errorMessage refers into the context, so it is touched only while the owner is there.
        // Without the owner the failure is not thrown on either: the coroutine just ends below.
        if (self) {
            errorMessage.setFailure(http::failureText(e, enrollTimeoutText), e);
        }
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Reset before the signal, so that listeners see the enrollment as ended, and before the
    // rethrow, which leaves the method.
    _enrolling = false;
    Q_EMIT enrollingChanged(false);
    _context.notifyChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PairingFeature::resetEnrollment() {
    // End the loop first, so that it does not reconnect or announce a connection.
    _links.stopSession();
    const AgentConfig& config = _context.config();
    // Id, secret and the registered mark go; the server address and the user's delivery choices
    // stay for the next pairing.
    _context.setConfig(AgentConfig{config.serverUrl, QString(), QString(), false, config.deliveryMode,
                                   config.keepInClipboardHistory, config.restoreClipboardAfterPaste});
    // Cleared before the save on purpose. A retryCredential that is waiting for the keyring finds
    // the reason empty when it wakes and does not bring the old secret back, and saveConfig finds
    // no unsaved credential to report as stored.
    const QString unreadableBefore = std::exchange(_credentialUnreadable, QString());
    const bool unsavedBefore = std::exchange(_credentialUnsaved, false);
    _clearCredentialProblem();
    _tellCredential(unreadableBefore, unsavedBefore);
    QPointer<QObject> self(_context.owner());
    co_await saveConfig();
    if (!self) {
        co_return;
    }
    _links.forgetServiceData();
    _context.setStatus(u"已解除本机绑定，可重新输入匹配码"_s, {.serverUrl = _context.config().serverUrl,
                                                               .terminalId = QString(),
                                                               .registered = false,
                                                               .wsConnected = false,
                                                               .stage = SessionStage::Unbound});
    _context.log(LogLevel::Info, u"已解除终端绑定"_s);
    _context.notifyChanged();
    Q_EMIT pairingChanged(false);
}

// ---- A credential that its keyring cannot give or take for now ----

QString PairingFeature::notPairedText() const {
    return _credentialUnreadable.isEmpty() ? u"请先完成接收端绑定"_s
                                           : u"终端凭据暂不可用，请解锁系统密钥环后重试"_s;
}

void PairingFeature::_noteCredentialProblem(const QString& text) {
    // Remembered so that _clearCredentialProblem can recognize its own text in the error message
    // that other failures use too.
    _credentialNotice = text;
    _context.errors().set(text);
    _context.log(LogLevel::Warn, text);
}

void PairingFeature::_clearCredentialProblem() {
    ErrorMessage& errorMessage = _context.errors();
    // An error that has replaced the credential's text since then belongs to something else and
    // stays; only the remembered notice is dropped.
    if (!_credentialNotice.isEmpty() && errorMessage.text() == _credentialNotice) {
        errorMessage.clear();
    }
    _credentialNotice.clear();
}

void PairingFeature::_tellCredential(const QString& unreadableBefore, bool unsavedBefore) {
    if (unreadableBefore != _credentialUnreadable || unsavedBefore != _credentialUnsaved) {
        Q_EMIT credentialChanged();
    }
}

void PairingFeature::noteCredentialUnreadable(const QString& reason) {
    // The reason doubles as the flag, so it must not be empty: an empty one would read as no
    // problem. A repeated reason is logged again but sends no signal.
    const QString before = std::exchange(_credentialUnreadable, reason);
    _noteCredentialProblem(unreadableText(reason));
    _tellCredential(before, _credentialUnsaved);
}

QCoro::Task<void> PairingFeature::saveConfig() {
    QPointer<QObject> self(_context.owner());
    FileReceiverStore& store = _context.store();
    try {
        co_await store.saveConfig(_context.config());
    } catch (const SecretUnavailableError& e) {
        // agent.json is untouched; the credential stays in memory until its keyring takes it.
        if (self && _context.config().registered && !_context.config().secret.isEmpty() &&
            !_credentialUnsaved) {
            // Reached at the first failure only, and only for a paired terminal with a secret.
            // Further failed retries stay silent until a save succeeds and lowers the flag, after
            // which a new failure is told again.
            _credentialUnsaved = true;
            _noteCredentialProblem(unsavedText(QString::fromUtf8(e.what())));
            Q_EMIT credentialChanged();
        }
        // Thrown on even when it was not announced: enroll and retryCredential catch it and carry
        // on, while resetEnrollment lets it through to its caller.
        throw;
    }
    if (!self) {
        co_return;
    }
    const bool wasUnsaved = std::exchange(_credentialUnsaved, false);
    // The success is worth telling only after an announced failure; an ordinary save passes
    // without a log line.
    if (wasUnsaved && _context.config().registered) {
        _clearCredentialProblem();
        _context.log(LogLevel::Info, u"终端凭据已保存到系统密钥环"_s);
    }
    _tellCredential(_credentialUnreadable, wasUnsaved);
    // A first save without a reachable keyring reports where the credential went.
    const QString warning = store.protector().takeWarning();
    if (!warning.isEmpty()) {
        _context.log(LogLevel::Warn, warning);
    }
}

QCoro::Task<void> PairingFeature::retryCredential(SecretRead read) {
    QPointer<QObject> self(_context.owner());
    if (!_credentialUnreadable.isEmpty()) {
        const std::optional<QString> secret = co_await _context.store().retryHeldSecret(read);
        // The owner is tested first, because the other two conditions read members that go with
        // it.
        if (!self || _credentialUnreadable.isEmpty() || !_context.config().registered) {
            co_return; // unpaired or paired again meanwhile
        }
        if (!secret) {
            co_return;
        }
        const AgentConfig& config = _context.config();
        // No save follows: the secret has just come from the store, and the rest of the config is
        // unchanged.
        _context.setConfig(AgentConfig{config.serverUrl, config.terminalId, *secret, true,
                                       config.deliveryMode, config.keepInClipboardHistory,
                                       config.restoreClipboardAfterPaste});
        const QString unreadableBefore = std::exchange(_credentialUnreadable, QString());
        _clearCredentialProblem();
        _context.log(LogLevel::Info, u"已从系统密钥环读取终端凭据"_s);
        _tellCredential(unreadableBefore, _credentialUnsaved);
        // Connect now rather than after the loop's wait, and load what needed the credential.
        _links.startPairedWork();
        co_return;
    }
    if (_credentialUnsaved && _context.config().registered) {
        try {
            // Nothing of this object is used after the wait, so no check of the owner is needed
            // here.
            co_await saveConfig();
        } catch (const std::exception&) {
            // Still unsaved; saveConfig said so the first time.
        }
    }
}

} // namespace tidewick
