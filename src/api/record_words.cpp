/*
 * Translates four enums to their words and back. For three of them the reverse lookup compares the
 * input with wordOf of each value, so a spelling is changed in one place for both directions. The
 * delivery mode is read with its own literals instead and has a fallback value where the others
 * give nullopt.
 */
#include "api/record_words.h"

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// The comparison is exact, so "Done" or " done" does not find "done". A value absent from the
// table is never found, even if wordOf knows it.
template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(QStringView word, const Enum (&values)[N]) {
    for (const Enum value : values) {
        if (word == wordOf(value)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QString wordOf(MessageStatus status) {
    switch (status) {
    case MessageStatus::Received:
        return u"received"_s;
    case MessageStatus::Processing:
        return u"processing"_s;
    case MessageStatus::Done:
        return u"done"_s;
    case MessageStatus::Copied:
        return u"copied"_s;
    case MessageStatus::Failed:
        return u"failed"_s;
    }
    // Reached only for a number outside the enum. The switch has no default, so that a compiler
    // can warn about a value without a word.
    return {};
}

QString wordOf(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return u"info"_s;
    case LogLevel::Warn:
        return u"warn"_s;
    case LogLevel::Error:
        return u"error"_s;
    case LogLevel::Debug:
        return u"debug"_s;
    }
    return {};
}

QString wordOf(SessionStage stage) {
    switch (stage) {
    case SessionStage::Booting:
        return u"booting"_s;
    case SessionStage::AwaitingEnrollCode:
        return u"awaiting_enroll_code"_s;
    case SessionStage::Ready:
        return u"ready"_s;
    case SessionStage::Registered:
        return u"registered"_s;
    case SessionStage::Connecting:
        return u"connecting"_s;
    case SessionStage::Connected:
        return u"connected"_s;
    case SessionStage::Reconnecting:
        return u"reconnecting"_s;
    case SessionStage::Unbound:
        return u"unbound"_s;
    }
    return {};
}

QString wordOf(DeliveryMode mode) {
    switch (mode) {
    case DeliveryMode::AutoPaste:
        return u"auto_paste"_s;
    case DeliveryMode::ManualCopy:
        return u"manual_copy"_s;
    case DeliveryMode::TypeText:
        return u"type_text"_s;
    }
    return {};
}

std::optional<MessageStatus> messageStatusOf(QStringView word) {
    return valueOf(word, kMessageStatuses);
}

std::optional<LogLevel> logLevelOf(QStringView word) {
    // A new level has to be added here as well as in wordOf; no compiler warning points out a gap
    // in this table.
    static constexpr LogLevel levels[] = {LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Debug};
    return valueOf(word, levels);
}

std::optional<SessionStage> sessionStageOf(QStringView word) {
    static constexpr SessionStage stages[] = {SessionStage::Booting,      SessionStage::AwaitingEnrollCode,
                                              SessionStage::Ready,        SessionStage::Registered,
                                              SessionStage::Connecting,   SessionStage::Connected,
                                              SessionStage::Reconnecting, SessionStage::Unbound};
    return valueOf(word, stages);
}

// Blanks around the word are ignored but case counts: " type_text " gives TypeText, while
// "Type_Text", an empty word and an unknown one give AutoPaste.
DeliveryMode deliveryModeOf(QStringView word) {
    const QStringView trimmed = word.trimmed();
    if (trimmed == u"manual_copy") {
        return DeliveryMode::ManualCopy;
    }
    if (trimmed == u"type_text") {
        return DeliveryMode::TypeText;
    }
    return DeliveryMode::AutoPaste;
}

} // namespace tidewick
