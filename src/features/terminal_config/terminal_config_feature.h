#pragma once

// The terminal's configuration on the service: the home pane's context (terminal name, membership,
// senders), the terminal configuration and its AI settings with the AI providers to choose from. One
// object of the receiver's core, owned by its context's owner.

#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tidewick {

class MembershipFeature;
class ReceiverContext;

class TerminalConfigFeature final : public QObject {
    Q_OBJECT

public:
    // The context gives the pairing, the HTTP client and the request limit, and is told of every
    // change (its general change notification); the membership says whether AI settings may be used.
    TerminalConfigFeature(ReceiverContext& context, const MembershipFeature& membership);

    const std::optional<AgentHomeContext>& homeContext() const { return _homeContext; }
    const std::optional<TwTerminalConfig>& terminalConfig() const { return _terminalConfig; }
    bool terminalConfigBusy() const { return _terminalConfigBusy; }
    const std::optional<TwAgentTerminalConfig>& aiConfig() const { return _aiConfig; }
    bool aiConfigBusy() const { return _aiConfigBusy; }
    // Why the last loadAIConfig could not read the settings; none after a load that read them.
    const std::optional<QString>& aiConfigError() const { return _aiConfigError; }
    const QList<TwAIProviderOption>& aiProviders() const { return _aiProviders; }

    // Silent loads: a failure keeps what was loaded before. Not registered (not paired for the home
    // context): the value is cleared.
    QCoro::Task<void> loadTerminalConfig();
    QCoro::Task<void> loadHomeContext();
    // The providers and the terminal's AI settings; a failure goes to aiConfigError. Not registered or
    // no AI in the membership: settings, providers and error are cleared.
    QCoro::Task<void> loadAIConfig();
    // apiKey: nothing (or blank) keeps the stored key; providerId 0 keeps the stored provider.
    QCoro::Task<void> saveAIConfig(std::optional<QString> apiKey, bool enabled, qint64 providerId,
                                   bool semanticFriendly);
    // The pairing ended: the terminal's configuration, AI settings and home context are no longer
    // known (the provider list stays until the next load).
    void forgetPairing();

Q_SIGNALS:
    // Anything of this feature changed (a value, a busy flag or the AI settings' error), at once.
    void terminalConfigChanged();

private:
    // required: an answer without a configuration is a failure (the AI settings load), not a no-op.
    QCoro::Task<void> _fetchTerminalConfig(bool required = false);
    QCoro::Task<void> _fetchHomeContext();
    QCoro::Task<void> _fetchAIConfig();
    QCoro::Task<void> _sendAIConfig(std::optional<QString> apiKey, bool enabled, qint64 providerId,
                                    bool semanticFriendly);
    void _changed();

    ReceiverContext& _context;
    const MembershipFeature& _membership;
    std::optional<AgentHomeContext> _homeContext;
    bool _terminalConfigBusy = false;
    std::optional<TwTerminalConfig> _terminalConfig;
    std::optional<TwAgentTerminalConfig> _aiConfig;
    bool _aiConfigBusy = false;
    std::optional<QString> _aiConfigError;
    QList<TwAIProviderOption> _aiProviders;
};

} // namespace tidewick
