#pragma once

// A user profile for benchmarks that start the real receiver: its state folder (.config/tidewick under
// the profile) written in the receiver's own file formats, paired with a given service, with a full
// history of 2000 messages (the newest from just now, so that today is the day the messages pane
// shows) and 1000 log lines.

#include "core/desktop_store.h"
#include "core/models.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tidewick::bench {

struct ReceiverProfile {
    QString serverUrl = QStringLiteral("http://127.0.0.1:9"); // a closed loopback port
    QString terminalId = QStringLiteral("benchterminal00001");
    QString secret = QStringLiteral("s").repeated(48);
    DeliveryMode deliveryMode = DeliveryMode::AutoPaste;
};

// Writes agent.json and desktop-state.json under `profile` (start the receiver with USERPROFILE set
// to it). The credential is stored as it is, as the receiver does where there is no keyring.
inline void writeReceiverProfile(const QString& profile, const ReceiverProfile& with = {}) {
    FileReceiverStore store(profile + QStringLiteral("/.config/tidewick"));
    QCoro::waitFor(
        store.saveConfig(AgentConfig{with.serverUrl, with.terminalId, with.secret, true, with.deliveryMode}));
    QList<MessageEntry> messages;
    const QDateTime base = QDateTime::currentDateTime();
    for (int i = 0; i < 2000; ++i) {
        MessageEntry::Fields f;
        f.id = 2000 - i;
        f.deliveryId = 100000 + 2000 - i;
        const QDateTime at = base.addSecs(-i * 97);
        f.receivedAt = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        f.day = at.toString(QStringLiteral("yyyy-MM-dd"));
        f.body = QStringLiteral("第 %1 条消息：今天的会议改到下午三点，请带上季度报表。").arg(2000 - i);
        f.status = i % 7 == 0 ? QStringLiteral("copied") : QStringLiteral("done");
        messages.append(MessageEntry(std::move(f)));
    }
    QList<LogEntry> logs;
    for (int i = 0; i < 1000; ++i) {
        logs.append(LogEntry(1000 - i,
                             base.addSecs(-i * 13).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                             i % 5 == 0 ? QStringLiteral("warn") : QStringLiteral("info"),
                             QStringLiteral("ack 已发送 delivery_id=%1 ok=true").arg(100000 + i)));
    }
    QCoro::waitFor(store.saveState(ReceiverPersistedState{messages, logs, {}}));
}

} // namespace tidewick::bench
