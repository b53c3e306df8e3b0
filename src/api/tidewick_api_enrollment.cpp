#include "api/service_http.h"
#include "api/tidewick_api.h"
#include "storage/desktop_store.h"

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString enrollTimeoutText = u"登记请求超时，请检查服务端地址或网络"_s;

} // namespace

QCoro::Task<void> ReceiverController::enroll(QString code, QString serverUrl) {
    // Both input checks throw before _enrolling is set, so these exits have no busy state to undo.
    const QString address = trimServerUrl(serverUrl);
    if (address.isEmpty()) {
        _errorMessage = u"服务端地址不能为空"_s;
        _notifyControllerListeners();
        throw ReceiverException(_errorMessage);
    }
    const QString trimmedCode = code.trimmed();
    if (trimmedCode.isEmpty()) {
        _errorMessage = u"匹配码不能为空"_s;
        _notifyControllerListeners();
        throw ReceiverException(_errorMessage);
    }
    QPointer<ReceiverController> self(this);
    _enrolling = true;
    _errorMessage.clear();
    _notifyControllerListeners();

    // Holds the error past the catch block, so that _enrolling is cleared and listeners are told
    // before the caller sees it.
    std::exception_ptr failure;
    try {
        // A terminal that already has an id and secret registers again with the same ones. New
        // ones stay local until the service accepts them, so a refused first attempt leaves
        // _config without either.
        const QString terminalId = _config.terminalId().isEmpty() ? _randomToken(18) : _config.terminalId();
        const QString secret = _config.secret().isEmpty() ? _randomToken(48) : _config.secret();

        http::Request request;
        request.method = "POST";
        request.url = http::baseUri(AgentConfig(address, {}, {}, false, {}), u"/api/terminals/register"_s);
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body =
            http::jsonBody({{u"code"_s, trimmedCode}, {u"terminal_id"_s, terminalId}, {u"secret"_s, secret}});
        request.limit = _timings.requestLimit;
        const http::Response response = co_await http::send(*_httpClient, request);
        if (!self) {
            co_return;
        }
        // Only 201 counts as paired; even a 200 takes the failure path.
        if (response.status != 201) {
            throw ReceiverException(http::parseErrorBody(response.text));
        }
        // Pairing sets the delivery mode to auto_paste whatever it was before; the clipboard
        // history choice carries over.
        _config =
            AgentConfig(address, terminalId, secret, true, u"auto_paste"_s, _config.keepInClipboardHistory());
        try {
            co_await _saveConfig();
        } catch (const SecretUnavailableError&) {
            // The service has paired this terminal: the credential stays in memory, the session
            // runs, and the save is tried again at the next refresh or reconnect (the banner says so).
        }
        if (!self) {
            co_return;
        }
        _credentialUnreadable.clear();
        _setStatus(u"终端登记成功"_s, {.serverUrl = address,
                                       .terminalId = terminalId,
                                       .registered = true,
                                       .wsConnected = false,
                                       .stage = u"registered"_s});
        _log(u"info"_s, u"终端登记成功"_s);
        _ensureSessionLoop(true);
        // Detached, so enrolling ends without waiting for the history; an error there goes to the
        // run log.
        _startDetached(syncServerMessages());
        _startHomeLoads();
    } catch (const std::exception& e) {
        if (self) {
            _errorMessage = http::failureText(e, enrollTimeoutText);
        }
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _enrolling = false;
    _notifyControllerListeners();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ReceiverController::resetEnrollment() {
    // End the loop first, so that it does not reconnect or announce a connection.
    _sessionFeature->stop();
    _config = AgentConfig(_config.serverUrl(), QString(), QString(), false, _config.deliveryMode(),
                          _config.keepInClipboardHistory());
    _credentialUnreadable.clear();
    _credentialUnsaved = false;
    _clearCredentialProblem();
    QPointer<ReceiverController> self(this);
    co_await _saveConfig();
    if (!self) {
        co_return;
    }
    _forgetPairingServiceData();
    _setStatus(u"已解除本机绑定，可重新输入匹配码"_s, {.serverUrl = _config.serverUrl(),
                                                       .terminalId = QString(),
                                                       .registered = false,
                                                       .wsConnected = false,
                                                       .stage = u"unbound"_s});
    _log(u"info"_s, u"已解除终端绑定"_s);
    _notifyControllerListeners();
}

} // namespace tidewick
