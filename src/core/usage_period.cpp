#include "core/usage_period.h"

#include <QDate>
#include <QTime>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

QDate localDate(const QDateTime& anchor) {
    return anchor.toLocalTime().date();
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Floor division, so that month -1 of a year lands in December of the year before.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

QDateTime startOfLocalDay(int year, int month, int day) {
    return QDate(year, month, day).startOfDay(Qt::LocalTime);
}

} // namespace

bool isUsageStatsPeriod(const QString& period) {
    return period == u"day" || period == u"month" || period == u"year";
}

QString usageStatsDateParam(const QString& period, const QDateTime& anchor) {
    const QDate d = localDate(anchor);
    if (period == u"year") {
        return QString::number(d.year());
    }
    if (period == u"month") {
        return QString::number(d.year()) + u'-' + twoDigits(d.month());
    }
    return QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day());
}

QString usageStatsPeriodLabel(const QString& period, const QDateTime& anchor) {
    const QDate d = localDate(anchor);
    if (period == u"year") {
        return u"%1 年"_s.arg(d.year());
    }
    if (period == u"month") {
        return u"%1 年 %2 月"_s.arg(d.year()).arg(d.month());
    }
    return u"%1 年 %2 月 %3 日"_s.arg(d.year()).arg(d.month()).arg(d.day());
}

QDateTime moveUsageStatsAnchor(const QString& period, const QDateTime& anchor, qint64 delta) {
    const QDateTime local = anchor.toLocalTime();
    const QDate d = local.date();
    if (period == u"year") {
        return startOfLocalDay(static_cast<int>(d.year() + delta), 1, 1);
    }
    if (period == u"month") {
        const qint64 index = static_cast<qint64>(d.month() - 1) + delta;
        const qint64 year = d.year() + floorDiv(index, 12);
        const int month = static_cast<int>(index - floorDiv(index, 12) * 12) + 1;
        return startOfLocalDay(static_cast<int>(year), month, 1);
    }
    return local.addSecs(delta * 24 * 60 * 60);
}

} // namespace tidewick
