#pragma once

// Small helpers shared by the receiver's benchmarks: percentiles and a state of realistic size.

#include "core/models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tidewick::bench {

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

// 2000 messages over 20 days and 1000 log lines, newest first, as the controller keeps them.
inline ReceiverPersistedState fullState() {
    QList<MessageEntry> messages;
    const QDateTime start = QDateTime::currentDateTime().addDays(-20);
    for (int i = 2000; i >= 1; --i) {
        const QDateTime at = start.addSecs(i * 800);
        MessageEntry::Fields f;
        f.id = i;
        f.deliveryId = 100000 + i;
        f.body = QStringLiteral("第 %1 条消息：今天下午三点在会议室讨论季度计划，记得带上笔记本。").arg(i);
        f.receivedAt = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        f.day = at.toString(QStringLiteral("yyyy-MM-dd"));
        f.status = i % 7 == 0 ? QStringLiteral("failed") : QStringLiteral("done");
        f.statusDetail = QStringLiteral("处理成功并已发送 ack");
        messages.append(MessageEntry(f));
    }
    QList<LogEntry> logs;
    for (int i = 1000; i >= 1; --i) {
        const QDateTime at = start.addSecs(i * 1600);
        logs.append(LogEntry(i, at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                             QStringLiteral("info"),
                             QStringLiteral("ack 已发送 delivery_id=%1 ok=true").arg(100000 + i)));
    }
    return ReceiverPersistedState{messages, logs, {}};
}

inline void row(const char* name, double value, const char* unit, const char* target) {
    std::printf("%-48s %12.3f %-8s target: %s\n", name, value, unit, target);
}

} // namespace tidewick::bench
