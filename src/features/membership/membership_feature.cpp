#include "features/membership/membership_feature.h"

#include "core/load_reporting.h"
#include "core/mobile_requests.h"
#include "core/usage_period.h"
#include "features/receiver_context.h"

#include <QPointer>
#include <QUrl>

namespace tidewick {

using namespace Qt::StringLiterals;

MembershipFeature::MembershipFeature(ReceiverContext& context)
    : QObject(context.owner()), _context(context) {}

void MembershipFeature::_changed() {
    Q_EMIT membershipStateChanged();
    _context.notifyChanged();
}

QCoro::Task<void> MembershipFeature::load() {
    if (!_context.isPaired()) {
        _plans.clear();
        _status.reset();
        Q_EMIT membershipChanged();
        _error = _context.notPairedText();
        _changed();
        co_return;
    }
    // Named, not temporaries: GCC 12 may destroy a temporary argument of a co_awaited coroutine
    // call twice.
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this] { return _fetchMembership(); };
    const QString timeoutText = u"会员信息请求超时，请检查网络"_s;
    co_await runWithErrorField(this, _loading, _error, timeoutText, notify, fetch);
}

QCoro::Task<void> MembershipFeature::_fetchMembership() {
    QPointer<MembershipFeature> self(this);
    const auto limit = _context.timings().requestLimit;
    http::Request plansRequest = mobile::publicGet(_context.config(), u"/api/membership/plans"_s, limit);
    const http::Response plans = co_await http::send(_context.httpClient(), std::move(plansRequest));
    if (!self) {
        co_return;
    }
    const QJsonObject plansAnswer = mobile::expectObject(plans, u"会员方案响应无效"_s);
    _plans = readObjectElements<TwMembershipPlan>(json::readArrayLenient(plansAnswer, "plans"_L1),
                                                  TwMembershipPlan::fromJson);
    Q_EMIT membershipChanged();

    http::Request statusRequest =
        mobile::agentRequest(_context.config(), "GET", u"/api/agent/membership"_s, limit);
    const http::Response status = co_await http::send(_context.httpClient(), std::move(statusRequest));
    if (!self) {
        co_return;
    }
    const QJsonObject statusAnswer = mobile::expectObject(status, u"会员状态响应无效"_s);
    const QJsonValue membership = statusAnswer.value("membership"_L1);
    if (membership.isObject()) {
        _status = TwMembershipStatus::fromJson(membership.toObject());
    } else {
        _status.reset();
    }
    Q_EMIT membershipChanged();
}

// The plans are kept, because they do not belong to the account.
void MembershipFeature::forgetAccount() {
    _status.reset();
    Q_EMIT membershipChanged();
}

QCoro::Task<void> MembershipFeature::loadUsage() {
    if (!_context.isPaired()) {
        _usage.reset();
        _usageError = _context.notPairedText();
        _changed();
        co_return;
    }
    // The period and date of this moment: later changes do not affect this request.
    const QString period = _usagePeriod;
    const QString date = usageDateParam();
    const std::function<void()> notify = [this] { _changed(); };
    const std::function<QCoro::Task<void>()> fetch = [this, period, date] {
        return _fetchUsage(period, date);
    };
    const QString timeoutText = u"数据统计请求超时，请检查网络"_s;
    co_await runWithErrorField(this, _usageLoading, _usageError, timeoutText, notify, fetch);
}

QCoro::Task<void> MembershipFeature::_fetchUsage(QString period, QString date) {
    const QString path = u"/api/agent/usage/stats?period=%1&date=%2"_s.arg(
        QString::fromLatin1(QUrl::toPercentEncoding(period)),
        QString::fromLatin1(QUrl::toPercentEncoding(date)));
    QPointer<MembershipFeature> self(this);
    http::Request request =
        mobile::agentRequest(_context.config(), "GET", path, _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    const QJsonObject answer = mobile::expectObject(response, u"数据统计响应无效"_s);
    const QJsonValue stats = answer.value("stats"_L1);
    if (stats.isObject()) {
        _usage = TwUsageStats::fromJson(stats.toObject());
    } else {
        _usage.reset();
    }
}

void MembershipFeature::_startLoadUsage() {
    _changed();
    _context.startDetached(loadUsage());
}

void MembershipFeature::setUsagePeriod(const QString& period) {
    // An unknown period is ignored: nothing changes and no load starts.
    if (!isUsageStatsPeriod(period)) {
        return;
    }
    _usagePeriod = period;
    // A new period starts from the present moment, whatever date was being viewed before.
    _usageAnchor = QDateTime::currentDateTime();
    _startLoadUsage();
}

// Returns to the present but keeps the kind of period chosen.
void MembershipFeature::resetUsagePeriod() {
    _usageAnchor = QDateTime::currentDateTime();
    _startLoadUsage();
}

void MembershipFeature::moveUsagePeriod(int delta) {
    _usageAnchor = moveUsageStatsAnchor(_usagePeriod, _usageAnchor, delta);
    _startLoadUsage();
}

// Worked out from the same period and anchor as usagePeriodLabel, so the date requested and the
// label shown agree.
QString MembershipFeature::usageDateParam() const {
    return usageStatsDateParam(_usagePeriod, _usageAnchor);
}

QString MembershipFeature::usagePeriodLabel() const {
    return usageStatsPeriodLabel(_usagePeriod, _usageAnchor);
}

} // namespace tidewick
