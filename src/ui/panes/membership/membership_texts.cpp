/*
 * Turns plan prices, quotas and timestamps into the Chinese strings the membership cards show. The
 * functions keep no state, and the period and traffic texts build on the date and byte ones.
 */
#include "ui/panes/membership/membership_texts.h"

#include "core/util/formatters.h"

#include <QDateTime>

#include <algorithm>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kGiB = 1073741824LL;
} // namespace

// ---- Texts ----

QString formatMembershipDate(qint64 seconds) {
    // The day is taken in the local time zone, so one timestamp can give different dates on two
    // machines.
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    return u"%1年%2月%3日"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

QString membershipPeriodText(const TwMembershipStatus& m) {
    if (m.periodStart < 1 || m.periodEnd < 1) {
        return QString();
    }
    return formatMembershipDate(m.periodStart) + u" 至 "_s + formatMembershipDate(m.periodEnd);
}

QString planPriceText(const TwMembershipPlan& plan, const QString& cycle) {
    const qint64 monthly = plan.monthlyPriceCents;
    if (monthly == 0) {
        return u"0元/月"_s;
    }
    if (cycle != u"yearly") {
        return u"%1元/月"_s.arg(monthly / 100);
    }
    // Without a yearly price, twelve monthly ones stand in: 1550 cents a month gives 18600, shown
    // as 186元/年.
    const qint64 yearly = plan.yearlyPriceCents > 0 ? plan.yearlyPriceCents : monthly * 12;
    return u"%1元/年"_s.arg(yearly / 100);
}

QString formatAIChars(qint64 n) {
    if (n < 1) {
        return u"0"_s;
    }
    // Only exact multiples are shortened: 200000 becomes 20万字, while 15000 stays 15000字.
    if (n % 10000 == 0) {
        return u"%1万字"_s.arg(n / 10000);
    }
    return u"%1字"_s.arg(n);
}

QString formatPlanBytes(qint64 n) {
    if (n < 1) {
        return u"0"_s;
    }
    if (n % kGiB == 0) {
        return u"%1GB"_s.arg(n / kGiB);
    }
    return u"%1GB"_s.arg(static_cast<double>(n) / static_cast<double>(kGiB), 0, 'f', 1);
}

QString formatMonthlyTraffic(qint64 n) {
    return n > 0 ? formatPlanBytes(n) + u"/月"_s : u"0/月"_s;
}

} // namespace tidewick::panes
