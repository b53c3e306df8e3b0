#pragma once

// The words of the receiver's records and status as the core hands them over: message statuses,
// run-log levels, the status's stages and the delivery modes. The files and frames keep the words
// ("done", "warn", "connected", "manual_copy"); the core's operations take and give these enums, and
// wordOf() and the readers below turn one into the other.

#include <QString>
#include <QStringView>

#include <optional>

namespace tidewick {

// The status of a received message, in the order the counts list them.
enum class MessageStatus { Received, Processing, Done, Copied, Failed };
inline constexpr MessageStatus kMessageStatuses[] = {MessageStatus::Received, MessageStatus::Processing,
                                                     MessageStatus::Done, MessageStatus::Copied,
                                                     MessageStatus::Failed};

enum class LogLevel { Info, Warn, Error, Debug };

// Where the receiver is: starting, not paired, paired and idle, just paired, the session's states,
// and unpaired by the user.
enum class SessionStage {
    Booting,
    AwaitingEnrollCode,
    Ready,
    Registered,
    Connecting,
    Connected,
    Reconnecting,
    Unbound,
};

// How a received text is delivered: pasted into the focused control, only copied with a hint, or
// typed key by key.
enum class DeliveryMode { AutoPaste, ManualCopy, TypeText };

// The word of each value, as the files and the service write it.
QString wordOf(MessageStatus status);
QString wordOf(LogLevel level);
QString wordOf(SessionStage stage);
QString wordOf(DeliveryMode mode);

// The value of a word; none for a word that is not one of them (a record may hold any word).
std::optional<MessageStatus> messageStatusOf(QStringView word);
std::optional<LogLevel> logLevelOf(QStringView word);
// "manual_copy" and "type_text" (after trimming) are theirs; any other word is auto_paste.
DeliveryMode deliveryModeOf(QStringView word);

// The words as the screens show them. A status or level word that is none of the known ones is
// shown as it is (a level in capitals).
QString statusLabel(const QString& status);
QString logLevelLabel(const QString& level);
// The stage in words; "unbound" has none of its own.
QString stageLabel(SessionStage stage);

} // namespace tidewick
