#pragma once

// The run log: the receiver's log lines, newest first, at most maxLogs of them, each with a number of
// its own. One object of the receiver's core: the receiver adds lines
// (its context's log) and hands it the stored history; the screens read the lines,
// follow them row by row and delete or clear them.

#include "core/models.h"

#include <QList>
#include <QObject>
#include <QString>

namespace tidewick {

class ReceiverContext;

struct LogLevelCount {
    LogLevel level = LogLevel::Info;
    qint64 count = 0;
    bool operator==(const LogLevelCount&) const = default;
};

class RunLogFeature final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLogs = 1000;

    // The receiver saves the history and tells of the changes the user makes (deleteLog, clearLogs).
    explicit RunLogFeature(ReceiverContext& context);

    // ---- The lines ----
    const QList<LogEntry>& logs() const { return _logs; }
    // The number of lines of each known level (info, warn, error, debug, in that order), over all
    // lines; a line of another level is counted in none.
    QList<LogLevelCount> logSummary() const;

    // ---- What the user does (saved and told of) ----
    void deleteLog(qint64 id);
    void clearLogs();

    // ---- What the receiver does (it saves and tells of the change itself) ----
    // Puts a line on top with the next number and the local time now; past maxLogs the oldest goes.
    // A line longer than maxLogLineLength keeps its beginning with a note of its whole length.
    const LogEntry& addLine(LogLevel level, const QString& message);
    // Takes a whole list in the place of the lines there are (ordered, numbered; overlong lines cut
    // as addLine cuts them).
    void takeLogs(QList<LogEntry> logs);
    // Drops the oldest lines past maxLogs.
    void dropPastCap();
    // The number the next line gets.
    qint64 nextLogId() const { return _nextLogId; }
    void setNextLogId(qint64 id) { _nextLogId = id; }

Q_SIGNALS:
    // Change by change, at once (lists of the screens follow them row by row; the receiver's
    // changed() and changesSettled() come after, gathered). Rows count from the newest line.
    void logPrepended(const tidewick::LogEntry& entry);
    void logRemoved(qsizetype row);
    // Anything else happened to the lines: read logs() again.
    void logsReset();

private:
    ReceiverContext& _context;
    QList<LogEntry> _logs;
    qint64 _nextLogId = 1;
};

} // namespace tidewick
