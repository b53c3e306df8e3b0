#pragma once

// How much text the receiver takes from a frame and keeps in its run log and history, whatever the
// phone or the service sends. Lengths count UTF-16 code units (what the messages call 字符).

#include <QString>
#include <QtGlobal>

namespace tidewick {

// The longest text a paste frame may bring to be delivered: 4 Mi code units (8 MiB in memory, at
// most 12 MiB of UTF-8 for Chinese text). A longer one is recorded as failed, with only its
// beginning kept, and acknowledged with ok false; it never reaches the clipboard.
inline constexpr qsizetype maxPasteTextLength = 4 * 1024 * 1024;

// A run-log line keeps at most this much of its text, followed by a note of the whole length.
inline constexpr qsizetype maxLogLineLength = 2000;

// The history keeps its newest texts whole while together they take at most this much of the
// history file (their UTF-8 JSON form); any older text longer than shortenedTextLength keeps only
// that much of its beginning, with its whole length noted. With at most 2000 messages and 1000 log
// lines the history file stays under 64 MiB whatever the message texts hold.
inline constexpr qint64 historyWholeTextBytes = 24 * 1024 * 1024;
inline constexpr qsizetype shortenedTextLength = 2000;

// Why a text longer than maxPasteTextLength was not delivered (status, acknowledgement, log).
QString oversizedPasteReason(qsizetype length);

// The line itself when it is within maxLogLineLength; otherwise its beginning with a note of the
// whole length.
QString boundedLogLine(const QString& line);

} // namespace tidewick
