#include "features/terminal_config/terminal_config_feature.h"

#include "core/load_reporting.h"
#include "core/mobile_requests.h"
#include "features/membership/membership_feature.h"
#include "features/receiver_context.h"

#include <QPointer>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Loading uses this path with GET and saving uses it with PATCH; both answers are read by
// terminalOfAnswer.
const QString terminalConfigPath = u"/api/agent/terminal-config"_s;

// The configuration of an answer whose "terminal" member is an object; nothing otherwise.
std::optional<TwTerminalConfig> terminalOfAnswer(const QJsonObject& answer) {
    // A missing member gives an undefined value, which is not an object either, so it ends in the
    // same empty result.
    const QJsonValue terminal = answer.value("terminal"_L1);
    if (!terminal.isObject()) {
        return std::nullopt;
    }
    return TwTerminalConfig::fromTerminalJson(terminal.toObject());
}

} // namespace

TerminalConfigFeature::TerminalConfigFeature(ReceiverContext& context, const MembershipFeature& membership)
    : QObject(context.owner()), _context(context), _membership(membership) {}

void TerminalConfigFeature::_changed() {
    _context.notifyChanged();
    Q_EMIT terminalConfigChanged();
}

QCoro::Task<void> TerminalConfigFeature::loadTerminalConfig() {
    if (!_context.config().registered) {
        _terminalConfig.reset();
        _changed();
        co_return;
    }
    // Named, not temporaries: GCC 12 may destroy a temporary argument of a co_awaited coroutine
    // call twice.
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this] { return _fetchTerminalConfig(); };
    const std::optional<QString> noErrorText;
    co_await runSilent(this, &_terminalConfigBusy, _context.errors(), noErrorText, notify, fetch);
}

QCoro::Task<void> TerminalConfigFeature::_fetchTerminalConfig(bool required) {
    QPointer<TerminalConfigFeature> self(this);
    http::Request request =
        mobile::agentRequest(_context.config(), "GET", terminalConfigPath, _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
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
    _aiConfig = terminal->aiConfig();
    _terminalConfig = std::move(terminal);
}

QCoro::Task<void> TerminalConfigFeature::loadHomeContext() {
    if (!_context.isPaired()) {
        _homeContext.reset();
        _changed();
        co_return;
    }
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this] { return _fetchHomeContext(); };
    const std::optional<QString> noErrorText;
    co_await runSilent(this, nullptr, _context.errors(), noErrorText, notify, fetch);
}

QCoro::Task<void> TerminalConfigFeature::_fetchHomeContext() {
    QPointer<TerminalConfigFeature> self(this);
    http::Request request = mobile::agentRequest(_context.config(), "GET", u"/api/agent/home-context"_s,
                                                 _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    const auto answer = mobile::okAnswerObject(response);
    if (!self || !answer) {
        co_return;
    }
    _homeContext = AgentHomeContext::fromJson(*answer);
    _changed();
}

QCoro::Task<void> TerminalConfigFeature::loadAIConfig() {
    if (!_context.config().registered || !_membership.grantsAIOptimize()) {
        _aiConfig.reset();
        _aiProviders.clear();
        _aiConfigError.reset();
        _changed();
        co_return;
    }
    // The settings are edited and saved from what this load reads, so a load that could not read
    // them says so (aiConfigError) instead of leaving values that look like saved ones.
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this] { return _fetchAIConfig(); };
    const QString timeoutText = u"AI 配置请求超时，请检查网络"_s;
    co_await runWithErrorField(this, _aiConfigBusy, _aiConfigError, timeoutText, notify, fetch);
}

QCoro::Task<void> TerminalConfigFeature::_fetchAIConfig() {
    QPointer<TerminalConfigFeature> self(this);
    if (!_membership.grantsAIOptimize()) {
        _aiProviders.clear();
    } else {
        http::Request request = mobile::agentRequest(_context.config(), "GET", u"/api/agent/ai-providers"_s,
                                                     _context.timings().requestLimit);
        const http::Response providers = co_await http::send(_context.httpClient(), std::move(request));
        if (!self) {
            co_return;
        }
        if (const auto answer = mobile::okAnswerObject(providers)) {
            _aiProviders = readObjectElements<TwAIProviderOption>(
                json::readArrayLenient(*answer, "providers"_L1), TwAIProviderOption::fromJson);
        }
    }
    co_await _fetchTerminalConfig(true);
}

QCoro::Task<void> TerminalConfigFeature::saveAIConfig(std::optional<QString> apiKey, bool enabled,
                                                      qint64 providerId, bool semanticFriendly) {
    if (!_context.config().registered || !_membership.grantsAIOptimize()) {
        throw ReceiverException(u"当前会员不支持 AI 文字优化校正"_s);
    }
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> save = [=, this] {
        return _sendAIConfig(apiKey, enabled, providerId, semanticFriendly);
    };
    co_await runBusy(this, _aiConfigBusy, notify, save);
}

QCoro::Task<void> TerminalConfigFeature::_sendAIConfig(std::optional<QString> apiKey, bool enabled,
                                                       qint64 providerId, bool semanticFriendly) {
    json::OrderedObject body;
    body.append({u"ai_optimize_enabled"_s, enabled});
    if (providerId > 0) {
        body.append({u"ai_provider_id"_s, providerId});
    }
    if (apiKey && !apiKey->trimmed().isEmpty()) {
        body.append({u"ai_api_key"_s, apiKey->trimmed()});
    }
    body.append({u"ai_semantic_friendly"_s, semanticFriendly});

    http::Request request = mobile::agentRequest(_context.config(), "PATCH", terminalConfigPath,
                                                 _context.timings().requestLimit, body);
    QPointer<TerminalConfigFeature> self(this);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 200) {
        mobile::refuse(response);
    }
    const auto answer = mobile::answerObject(response);
    if (!answer) {
        co_return;
    }
    if (auto terminal = terminalOfAnswer(*answer)) {
        _aiConfig = terminal->aiConfig();
        _terminalConfig = std::move(terminal);
    }
}

// Calls only this feature's signal, not _changed, so the receiver's general notification is left
// to the caller.
void TerminalConfigFeature::forgetPairing() {
    _terminalConfig.reset();
    _aiConfig.reset();
    _aiConfigError.reset();
    _homeContext.reset();
    Q_EMIT terminalConfigChanged();
}

} // namespace tidewick
