#include "core/util/formatters.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace tidewick {

namespace {

QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Parses an ISO-8601 date or date-time. Zoned values come back in UTC, plain ones as written.
std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4,})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int msec = 0;
    if (!m.captured(7).isEmpty()) {
        msec = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid()) {
        return std::nullopt;
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, time);
    }
    int offsetSeconds = 0;
    if (zone != u"Z" && zone != u"z") {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        const QString digits = zone.mid(1).remove(u':');
        const int hh = digits.left(2).toInt();
        const int mm = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hh > 23 || mm > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (hh * 3600 + mm * 60);
    }
    QDateTime zoned(date, time, Qt::OffsetFromUTC, offsetSeconds);
    return zoned.toUTC();
}

// v with no decimals when it is whole, else one decimal.
QString compactNumber(double v) {
    if (v == std::round(v)) {
        return QString::number(static_cast<qint64>(std::round(v)));
    }
    return QString::number(v, 'f', 1);
}

} // namespace

QString formatDateTime(const QString& text) {
    const auto parsed = parseIsoDateTime(text);
    if (!parsed) {
        return text;
    }
    const QDate d = parsed->date();
    const QTime t = parsed->time();
    return two(d.month()) + u'-' + two(d.day()) + u' ' + two(t.hour()) + u':' + two(t.minute()) + u':' +
           two(t.second());
}

std::optional<QDate> parseMessageDayKey(const QString& key) {
    const QStringList parts = key.split(u'-');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // Calendar arithmetic: start at the first of the year, then move by months and days.
    const QDate base(values[0], 1, 1);
    if (!base.isValid()) {
        return std::nullopt;
    }
    const QDate date = base.addMonths(values[1] - 1).addDays(values[2] - 1);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString formatMessageDayLabel(const QString& key) {
    const auto date = parseMessageDayKey(key);
    if (!date) {
        return key;
    }
    return QStringLiteral("%1年%2月%3日").arg(date->year()).arg(date->month()).arg(date->day());
}

QString pageRangeLabel(qint64 page, qint64 pageSize, qint64 total) {
    if (total < 1) {
        return QStringLiteral("0-0");
    }
    const qint64 first = pageSize * (page - 1) + 1;
    const qint64 last = std::min(total, page * pageSize);
    return QString::number(first) + u'-' + QString::number(last);
}

QString formatBytesForDisplay(qint64 bytes) {
    if (bytes < 1) {
        return QStringLiteral("0");
    }
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes);
    int i = 0;
    while (v >= 1024 && i < 4) {
        v /= 1024;
        ++i;
    }
    return compactNumber(v) + QLatin1String(units[i]);
}

QString formatFileSize(qint64 bytes) {
    if (bytes < 1) {
        return QString();
    }
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double v = static_cast<double>(bytes);
    int i = 0;
    while (v >= 1024 && i < 3) {
        v /= 1024;
        ++i;
    }
    if (i == 0) {
        return QString::number(bytes) + QLatin1String(units[0]);
    }
    return QString::number(v, 'f', 1) + QLatin1String(units[i]);
}

QString formatDownlinkTime(qint64 seconds) {
    if (seconds < 1) {
        return QStringLiteral("-");
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + u'-' + two(d.month()) + u'-' +
           two(d.day()) + u' ' + two(t.hour()) + u':' + two(t.minute());
}

QString attachmentLink(const QString& body, const QString& downloadUrl) {
    const QString link = downloadUrl.trimmed();
    return link.isEmpty() ? body.trimmed() : link;
}

} // namespace tidewick
