#include "features/run_log/run_log_feature.h"

#include "core/text_bounds.h"
#include "features/receiver_context.h"

#include <QDateTime>

namespace tidewick {

using namespace Qt::StringLiterals;

RunLogFeature::RunLogFeature(ReceiverContext& context) : QObject(context.owner()), _context(context) {}

QList<LogLevelCount> RunLogFeature::logSummary() const {
    QList<LogLevelCount> summary{
        {LogLevel::Info, 0}, {LogLevel::Warn, 0}, {LogLevel::Error, 0}, {LogLevel::Debug, 0}};
    for (const LogEntry& l : _logs) {
        if (const std::optional<LogLevel> level = logLevelOf(l.level())) {
            ++summary[static_cast<qsizetype>(*level)].count;
        }
    }
    return summary;
}

void RunLogFeature::deleteLog(qint64 id) {
    for (qsizetype row = _logs.size() - 1; row >= 0; --row) {
        if (_logs.at(row).id() == id) {
            _logs.removeAt(row);
            Q_EMIT logRemoved(row);
        }
    }
    _context.saveState();
    _context.notifyChanged();
}

void RunLogFeature::clearLogs() {
    _logs.clear();
    Q_EMIT logsReset();
    _context.saveState();
    _context.notifyChanged();
}

const LogEntry& RunLogFeature::addLine(LogLevel level, const QString& message) {
    _logs.prepend(LogEntry(_nextLogId++, localTimestampOf(QDateTime::currentDateTime()), wordOf(level),
                           boundedLogLine(message)));
    Q_EMIT logPrepended(_logs.first());
    if (_logs.size() > maxLogs) {
        _logs.removeLast();
        Q_EMIT logRemoved(_logs.size());
    }
    return _logs.first();
}

void RunLogFeature::takeLogs(QList<LogEntry> logs) {
    // Lines of an older version's file may be of any length: they are cut as a new line would be.
    for (LogEntry& l : logs) {
        if (l.message().size() > maxLogLineLength) {
            l = LogEntry(l.id(), l.timestamp(), l.level(), boundedLogLine(l.message()));
        }
    }
    _logs = std::move(logs);
    Q_EMIT logsReset();
}

void RunLogFeature::dropPastCap() {
    if (_logs.size() > maxLogs) {
        _logs.resize(maxLogs);
        Q_EMIT logsReset();
    }
}

} // namespace tidewick
