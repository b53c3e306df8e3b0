#pragma once

// Periods of the usage statistics ("day", "month", "year"), all in local time: the date parameter
// sent to the service, the label shown to the user and moving the anchor by whole periods.

#include <QDateTime>
#include <QString>

namespace tidewick {

// True for exactly "day", "month" and "year".
bool isUsageStatsPeriod(const QString& period);

// "2025" for a year, "2025-03" for a month, "2025-03-07" for anything else (a day).
QString usageStatsDateParam(const QString& period, const QDateTime& anchor);

// "2025 年", "2025 年 3 月" or "2025 年 3 月 7 日".
QString usageStatsPeriodLabel(const QString& period, const QDateTime& anchor);

// The anchor moved by `delta` periods: a year to 1 January 00:00 of the target year, a month to the
// 1st 00:00 of the target month (carrying across years), a day by exactly delta × 24 hours.
QDateTime moveUsageStatsAnchor(const QString& period, const QDateTime& anchor, qint64 delta);

} // namespace tidewick
