#pragma once

// Membership and usage: the service's plans, the account's membership, and the usage statistics of
// a chosen period. One object of the receiver's core, owned by its context's owner.

#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tidewick {

class ReceiverContext;

class MembershipFeature final : public QObject {
    Q_OBJECT

public:
    // The context gives the pairing, the HTTP client and the request limit, and is told of every
    // change (its general change notification).
    explicit MembershipFeature(ReceiverContext& context);

    const QList<TwMembershipPlan>& plans() const { return _plans; }
    const std::optional<TwMembershipStatus>& status() const { return _status; }
    bool loading() const { return _loading; }
    const std::optional<QString>& error() const { return _error; }
    // The membership is known and grants AI text optimisation.
    bool grantsAIOptimize() const { return _status && _status->rights.aiOptimizeCharLimit > 0; }

    const std::optional<TwUsageStats>& usage() const { return _usage; }
    bool usageLoading() const { return _usageLoading; }
    const std::optional<QString>& usageError() const { return _usageError; }
    // "day", "week", "month" or "year", and the moment whose period is shown.
    const QString& usagePeriod() const { return _usagePeriod; }
    const QDateTime& usageAnchor() const { return _usageAnchor; }
    // The period as the statistics card names it, and the date the request asks for.
    QString usagePeriodLabel() const;
    QString usageDateParam() const;

    // The plans, then the account's membership. Not paired: both are cleared and the error says so.
    QCoro::Task<void> load();
    // The statistics of the period and date of this moment (later changes do not affect the request).
    QCoro::Task<void> loadUsage();
    // Another period, from now; an unknown period is ignored. Starts a load.
    void setUsagePeriod(const QString& period);
    // The current period again, from now. Starts a load.
    void resetUsagePeriod();
    // The period `delta` periods later (earlier when negative). Starts a load.
    void moveUsagePeriod(int delta);
    // The pairing ended: the account's membership is no longer known.
    void forgetAccount();

Q_SIGNALS:
    // The plans or the account's membership changed (a load, a load refused for want of pairing, or
    // the account forgotten), at once.
    void membershipChanged();
    // A load of the plans or of the statistics began or ended, their errors, the statistics or
    // their period changed, at once (before the change notice).
    void membershipStateChanged();

private:
    QCoro::Task<void> _fetchMembership();
    QCoro::Task<void> _fetchUsage(QString period, QString date);
    void _changed();
    void _startLoadUsage();

    ReceiverContext& _context;
    QList<TwMembershipPlan> _plans;
    std::optional<TwMembershipStatus> _status;
    bool _loading = false;
    std::optional<QString> _error;
    std::optional<TwUsageStats> _usage;
    bool _usageLoading = false;
    std::optional<QString> _usageError;
    QString _usagePeriod = QStringLiteral("day");
    QDateTime _usageAnchor = QDateTime::currentDateTime();
};

} // namespace tidewick
