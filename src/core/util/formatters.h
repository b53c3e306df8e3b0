#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tidewick {

// Month-day hour:minute:second of an ISO-8601 date-time, or the text unchanged.
QString formatDateTime(const QString& text);
// Local calendar date of a year-month-day key (out-of-range parts carried over), or none.
std::optional<QDate> parseMessageDayKey(const QString& key);
// "2025年3月7日" for "2025-03-07", or the key unchanged.
QString formatMessageDayLabel(const QString& key);
// "first-last" item numbers of a page, or "0-0".
QString pageRangeLabel(qint64 page, qint64 pageSize, qint64 total);
// Size with a unit up to TB, "0" below one byte.
QString formatBytesForDisplay(qint64 bytes);
// Size with a unit up to GB, "" below one byte.
QString formatFileSize(qint64 bytes);
// Local "yyyy-MM-dd HH:mm" of a Unix time in seconds, "-" below 1.
QString formatDownlinkTime(qint64 seconds);
// The download address trimmed, or the body trimmed when there is none.
QString attachmentLink(const QString& body, const QString& downloadUrl);

} // namespace tidewick
