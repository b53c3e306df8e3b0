// Terminal configuration, home context and AI settings.
#include "api/tidewick_api.h"
#include "api/tidewick_api_mobile_requests.h"

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Read with GET by _fetchTerminalConfig and changed with PATCH by _sendAIConfig; terminalOfAnswer
// parses the answers of both.
const QString terminalConfigPath = u"/api/agent/terminal-config"_s;

// The configuration of an answer whose "terminal" member is an object; nothing otherwise.
std::optional<TwTerminalConfig> terminalOfAnswer(const QJsonObject& answer) {
    const QJsonValue terminal = answer.value("terminal"_L1);
    // A missing member reads as an undefined value, so a missing, null or array "terminal" ends
    // here alike.
    if (!terminal.isObject()) {
        return std::nullopt;
    }
    return TwTerminalConfig::fromTerminalJson(terminal.toObject());
}

} // namespace

bool ReceiverController::canUseAIOptimize() const {
    return _membershipFeature->grantsAIOptimize();
}

QCoro::Task<void> ReceiverController::loadTerminalConfig() {
    // Without a registration no request goes out: the stored configuration is dropped and
    // listeners are told at once. _aiConfig is not touched here; loadAIConfig clears it.
    if (!_config.registered()) {
        _terminalConfig.reset();
        _notifyControllerListeners();
        co_return;
    }
    const Action fetch = [this] { return _fetchTerminalConfig(); };
    co_await _runSilent(&ReceiverController::_terminalConfigBusy, fetch);
}

// With `required` set, another status than 200 or an answer without a terminal object throws.
// Otherwise both return quietly and the previous configuration stays. A body that is not JSON
// throws from answerObject in either case.
QCoro::Task<void> ReceiverController::_fetchTerminalConfig(bool required) {
    // The controller can be destroyed while the request is waiting. The QPointer then turns null,
    // so it must be tested after each co_await before a member is touched.
    QPointer<ReceiverController> self(this);
    http::Request request = mobile::agentRequest(_config, "GET", terminalConfigPath, _timings.requestLimit);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 200) {
        if (required) {
            mobile::refuse(response);
        }
        co_return;
    }
    const auto answer = mobile::answerObject(response);
    auto terminal = answer ? terminalOfAnswer(*answer) : std::nullopt;
    if (!terminal) {
        if (required) {
            throw ReceiverException(u"终端配置响应无效"_s);
        }
        co_return;
    }
    // Must come before the move in the next line, which leaves `terminal` without usable contents.
    _aiConfig = terminal->aiConfig();
    _terminalConfig = std::move(terminal);
}

QCoro::Task<void> ReceiverController::loadHomeContext() {
    if (!_isPaired()) {
        _homeContext.reset();
        _notifyControllerListeners();
        co_return;
    }
    const Action fetch = [this] { return _fetchHomeContext(); };
    // No busy flag belongs to this load, hence the null member pointer, which _runSilent accepts.
    co_await _runSilent(nullptr, fetch);
}

QCoro::Task<void> ReceiverController::_fetchHomeContext() {
    QPointer<ReceiverController> self(this);
    http::Request request =
        mobile::agentRequest(_config, "GET", u"/api/agent/home-context"_s, _timings.requestLimit);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    // Any status but 200 keeps the home context of the last successful load.
    if (!self || response.status != 200) {
        co_return;
    }
    const auto answer = mobile::answerObject(response);
    if (!answer) {
        co_return;
    }
    _homeContext = AgentHomeContext::fromJson(*answer);
    _notifyControllerListeners();
}

QCoro::Task<void> ReceiverController::loadAIConfig() {
    // Losing either the registration or the membership's grant clears the settings, the providers
    // and also an old error, so nothing from an earlier load remains on display.
    if (!_config.registered() || !canUseAIOptimize()) {
        _aiConfig.reset();
        _aiProviders.clear();
        _aiConfigError.reset();
        _notifyControllerListeners();
        co_return;
    }
    // The settings are edited and saved from what this load reads, so a load that could not read
    // them says so (aiConfigError) instead of leaving values that look like saved ones.
    const Action fetch = [this] { return _fetchAIConfig(); };
    co_await _runWithErrorField(&ReceiverController::_aiConfigBusy, &ReceiverController::_aiConfigError,
                                u"AI 配置请求超时，请检查网络"_s, fetch);
}

QCoro::Task<void> ReceiverController::_fetchAIConfig() {
    QPointer<ReceiverController> self(this);
    // The grant is asked again when the action runs. Without it the provider list is emptied and
    // no provider request is sent, but the terminal configuration is still fetched below.
    if (!_membershipFeature->grantsAIOptimize()) {
        _aiProviders.clear();
    } else {
        http::Request request =
            mobile::agentRequest(_config, "GET", u"/api/agent/ai-providers"_s, _timings.requestLimit);
        const http::Response providers = co_await http::send(*_httpClient, std::move(request));
        if (!self) {
            co_return;
        }
        // The provider list is optional: another status, or JSON that is not an object, keeps the
        // previous list and the load goes on to the terminal configuration.
        if (providers.status == 200) {
            if (const auto answer = mobile::answerObject(providers)) {
                _aiProviders = readObjectElements<TwAIProviderOption>(
                    json::readArrayLenient(*answer, "providers"_L1), TwAIProviderOption::fromJson);
            }
        }
    }
    // Passing true turns a refused or unusable answer into an exception, which _runWithErrorField
    // needs in order to report it. No member is used after this wait, so `self` is not tested
    // again.
    co_await _fetchTerminalConfig(true);
}

QCoro::Task<void> ReceiverController::saveAIConfig(std::optional<QString> apiKey, bool enabled,
                                                   qint64 providerId, bool semanticFriendly) {
    // Unlike the load, which clears its fields and returns, a save that is not allowed throws, so
    // the caller learns that nothing was sent.
    if (!_config.registered() || !canUseAIOptimize()) {
        throw ReceiverException(u"当前会员不支持 AI 文字优化校正"_s);
    }
    // The arguments are captured by copy and passed on by value, so they stay valid while the
    // request is suspended.
    const Action save = [=, this] { return _sendAIConfig(apiKey, enabled, providerId, semanticFriendly); };
    co_await _runBusy(&ReceiverController::_aiConfigBusy, save);
}

QCoro::Task<void> ReceiverController::_sendAIConfig(std::optional<QString> apiKey, bool enabled,
                                                    qint64 providerId, bool semanticFriendly) {
    json::OrderedObject body;
    body.append({u"ai_optimize_enabled"_s, enabled});
    // Optional values are left out of the PATCH instead of being sent empty. With providerId 0 and
    // a key of three spaces, the body holds only ai_optimize_enabled and ai_semantic_friendly; a
    // key " abc " is sent as "abc".
    if (providerId > 0) {
        body.append({u"ai_provider_id"_s, providerId});
    }
    if (apiKey && !apiKey->trimmed().isEmpty()) {
        body.append({u"ai_api_key"_s, apiKey->trimmed()});
    }
    body.append({u"ai_semantic_friendly"_s, semanticFriendly});

    http::Request request =
        mobile::agentRequest(_config, "PATCH", terminalConfigPath, _timings.requestLimit, body);
    QPointer<ReceiverController> self(this);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 200) {
        mobile::refuse(response);
    }
    const auto answer = mobile::answerObject(response);
    // With status 200, an answer without a usable terminal object is no error here, in contrast to
    // the required load. The stored configuration then stays as it was.
    if (!answer) {
        co_return;
    }
    if (auto terminal = terminalOfAnswer(*answer)) {
        // Same order as in _fetchTerminalConfig: copy the AI part out first, then move the whole.
        _aiConfig = terminal->aiConfig();
        _terminalConfig = std::move(terminal);
    }
}

} // namespace tidewick
