#include "core/record_words.h"

#include <iterator>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// The words of each enum, in the order of its values.
const QString* statusWords() {
    static const QString words[] = {u"received"_s, u"processing"_s, u"done"_s, u"copied"_s, u"failed"_s};
    static_assert(std::size(words) == static_cast<std::size_t>(MessageStatus::Failed) + 1);
    return words;
}

const QString* levelWords() {
    static const QString words[] = {u"info"_s, u"warn"_s, u"error"_s, u"debug"_s};
    static_assert(std::size(words) == static_cast<std::size_t>(LogLevel::Debug) + 1);
    return words;
}

const QString* stageWords() {
    static const QString words[] = {
        u"booting"_s,   u"awaiting_enroll_code"_s, u"ready"_s,  u"registered"_s, u"connecting"_s,
        u"connected"_s, u"reconnecting"_s,         u"unbound"_s};
    static_assert(std::size(words) == static_cast<std::size_t>(SessionStage::Unbound) + 1);
    return words;
}

const QString* modeWords() {
    static const QString words[] = {u"auto_paste"_s, u"manual_copy"_s, u"type_text"_s};
    static_assert(std::size(words) == static_cast<std::size_t>(DeliveryMode::TypeText) + 1);
    return words;
}

template <typename Enum> std::optional<Enum> valueOf(QStringView word, const QString* words, Enum last) {
    for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
        if (word == words[i]) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

} // namespace

QString wordOf(MessageStatus status) {
    return statusWords()[static_cast<std::size_t>(status)];
}

QString wordOf(LogLevel level) {
    return levelWords()[static_cast<std::size_t>(level)];
}

QString wordOf(SessionStage stage) {
    return stageWords()[static_cast<std::size_t>(stage)];
}

QString wordOf(DeliveryMode mode) {
    return modeWords()[static_cast<std::size_t>(mode)];
}

std::optional<MessageStatus> messageStatusOf(QStringView word) {
    return valueOf(word, statusWords(), MessageStatus::Failed);
}

std::optional<LogLevel> logLevelOf(QStringView word) {
    return valueOf(word, levelWords(), LogLevel::Debug);
}

DeliveryMode deliveryModeOf(QStringView word) {
    // Exactly one of the other two words after trimming; anything else pastes.
    return valueOf(word.trimmed(), modeWords(), DeliveryMode::TypeText).value_or(DeliveryMode::AutoPaste);
}

QString statusLabel(const QString& status) {
    if (status == u"all")
        return QStringLiteral("全部");
    if (status == u"received")
        return QStringLiteral("已收到");
    if (status == u"processing")
        return QStringLiteral("处理中");
    if (status == u"done")
        return QStringLiteral("已完成");
    if (status == u"copied")
        return QStringLiteral("已复制");
    if (status == u"failed")
        return QStringLiteral("失败");
    return status;
}

QString logLevelLabel(const QString& level) {
    if (level == u"all")
        return QStringLiteral("全部");
    if (level == u"info")
        return QStringLiteral("信息");
    if (level == u"warn")
        return QStringLiteral("警告");
    if (level == u"error")
        return QStringLiteral("错误");
    if (level == u"debug")
        return QStringLiteral("调试");
    return level.toUpper();
}

QString stageLabel(SessionStage stage) {
    switch (stage) {
    case SessionStage::Booting:
        return QStringLiteral("启动中");
    case SessionStage::AwaitingEnrollCode:
        return QStringLiteral("等待绑定");
    case SessionStage::Ready:
        return QStringLiteral("已就绪");
    case SessionStage::Registered:
        return QStringLiteral("已绑定");
    case SessionStage::Connecting:
        return QStringLiteral("连接中");
    case SessionStage::Connected:
        return QStringLiteral("已连接");
    case SessionStage::Reconnecting:
        return QStringLiteral("重连中");
    case SessionStage::Unbound:
        break;
    }
    return wordOf(stage);
}

} // namespace tidewick
