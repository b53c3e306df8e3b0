// Membership plans, the account's membership and usage statistics by period.
#include "api/tidewick_api.h"
#include "api/tidewick_api_mobile_requests.h"
#include "api/usage_period.h"

#include <QUrl>

namespace tidewick {

using namespace Qt::StringLiterals;

QCoro::Task<void> ReceiverController::loadMembership() {
    // Without a pairing, plans and membership are both emptied and membershipChanged is emitted
    // for them. The reason goes into the error field before the general notification, so listeners
    // find it already set.
    if (!_isPaired()) {
        _membershipPlans.clear();
        _membership.reset();
        Q_EMIT membershipChanged();
        _membershipError = _notPairedText();
        _notifyControllerListeners();
        co_return;
    }
    const Action fetch = [this] { return _fetchMembership(); };
    const QString timeoutText = u"会员信息请求超时，请检查网络"_s;
    co_await _runWithErrorField(&ReceiverController::_membershipLoading,
                                &ReceiverController::_membershipError, timeoutText, fetch);
}

// Two requests run one after the other: first the public plans, then the account's own membership.
// The plans are stored before the second request starts, so if that one fails, the new plans stand
// beside the previous membership.
QCoro::Task<void> ReceiverController::_fetchMembership() {
    QPointer<ReceiverController> self(this);
    http::Request plansRequest =
        mobile::publicGet(_config, u"/api/membership/plans"_s, _timings.requestLimit);
    const http::Response plans = co_await http::send(*_httpClient, std::move(plansRequest));
    if (!self) {
        co_return;
    }
    if (plans.status != 200) {
        mobile::refuse(plans);
    }
    const auto plansAnswer = mobile::answerObject(plans);
    if (!plansAnswer) {
        throw ReceiverException(u"会员方案响应无效"_s);
    }
    _membershipPlans = readObjectElements<TwMembershipPlan>(json::readArrayLenient(*plansAnswer, "plans"_L1),
                                                            TwMembershipPlan::fromJson);
    // Announced before the second wait, so the plans can be shown without waiting for the
    // membership answer.
    Q_EMIT membershipChanged();

    http::Request statusRequest =
        mobile::agentRequest(_config, "GET", u"/api/agent/membership"_s, _timings.requestLimit);
    const http::Response status = co_await http::send(*_httpClient, std::move(statusRequest));
    if (!self) {
        co_return;
    }
    if (status.status != 200) {
        mobile::refuse(status);
    }
    const auto statusAnswer = mobile::answerObject(status);
    if (!statusAnswer) {
        throw ReceiverException(u"会员状态响应无效"_s);
    }
    const QJsonValue membership = statusAnswer->value("membership"_L1);
    // An answer object without a membership object clears the stored membership. An answer that is
    // no object at all has thrown above and left the stored one in place.
    if (membership.isObject()) {
        _membership = TwMembershipStatus::fromJson(membership.toObject());
    } else {
        _membership.reset();
    }
    // Emitted for both outcomes, since clearing the membership is a change too.
    Q_EMIT membershipChanged();
}

QCoro::Task<void> ReceiverController::loadUsageStats() {
    // The unpaired case drops the old figures and puts the reason in the statistics' own error
    // field; no request is sent.
    if (!_isPaired()) {
        _usageStats.reset();
        _usageStatsError = _notPairedText();
        _notifyControllerListeners();
        co_return;
    }
    // The period and date of this moment: later changes do not affect this request.
    const QString period = _usageStatsPeriod;
    const QString date = _usageStatsDateParam();
    const Action fetch = [this, period, date] { return _fetchUsageStats(period, date); };
    const QString timeoutText = u"数据统计请求超时，请检查网络"_s;
    co_await _runWithErrorField(&ReceiverController::_usageStatsLoading,
                                &ReceiverController::_usageStatsError, timeoutText, fetch);
}

QCoro::Task<void> ReceiverController::_fetchUsageStats(QString period, QString date) {
    // Both places are filled by one arg() call in a single pass. A percent sign in the encoded
    // period, such as the "%20" of a space, is therefore not mistaken for a place marker, as it
    // could be with two chained calls.
    const QString path = u"/api/agent/usage/stats?period=%1&date=%2"_s.arg(
        QString::fromLatin1(QUrl::toPercentEncoding(period)),
        QString::fromLatin1(QUrl::toPercentEncoding(date)));
    QPointer<ReceiverController> self(this);
    http::Request request = mobile::agentRequest(_config, "GET", path, _timings.requestLimit);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 200) {
        mobile::refuse(response);
    }
    const auto answer = mobile::answerObject(response);
    if (!answer) {
        throw ReceiverException(u"数据统计响应无效"_s);
    }
    const QJsonValue stats = answer->value("stats"_L1);
    // As with the membership, a missing or null "stats" clears the figures, while a refused or
    // invalid answer throws earlier and keeps them.
    if (stats.isObject()) {
        _usageStats = TwUsageStats::fromJson(stats.toObject());
    } else {
        _usageStats.reset();
    }
}

void ReceiverController::setUsageStatsPeriod(const QString& period) {
    // An unknown period is ignored entirely: no change, no notification and no request.
    if (!isUsageStatsPeriod(period)) {
        return;
    }
    _usageStatsPeriod = period;
    // A new period starts from now, not from the date reached by earlier moves. Period and anchor
    // must both be set before loadUsageStats starts, because it reads them at its beginning.
    _usageStatsAnchor = QDateTime::currentDateTime();
    _notifyControllerListeners();
    _startDetached(loadUsageStats());
}

// Keeps the chosen period and only brings the anchor back to the present.
void ReceiverController::resetUsageStatsPeriod() {
    _usageStatsAnchor = QDateTime::currentDateTime();
    _notifyControllerListeners();
    _startDetached(loadUsageStats());
}

void ReceiverController::moveUsageStatsPeriod(int delta) {
    // The new anchor is worked out from the old one, so repeated moves add up. How far one step
    // goes depends on the period.
    _usageStatsAnchor = moveUsageStatsAnchor(_usageStatsPeriod, _usageStatsAnchor, delta);
    _notifyControllerListeners();
    _startDetached(loadUsageStats());
}

QString ReceiverController::_usageStatsDateParam() const {
    // The request's date and the label below come from the same period and anchor, so the label
    // names the span that was asked for.
    return usageStatsDateParam(_usageStatsPeriod, _usageStatsAnchor);
}

QString ReceiverController::usageStatsPeriodLabel() const {
    // The namespace must be written out: inside the class the plain name finds this member, which
    // takes no arguments.
    return tidewick::usageStatsPeriodLabel(_usageStatsPeriod, _usageStatsAnchor);
}

} // namespace tidewick
