#pragma once

#include "core/service_models.h"

#include <QString>

namespace tidewick {
class ReceiverController;
namespace ui {
class BusyRing;
class PaneText;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

// Texts of the pane.
QString formatMembershipDate(qint64 seconds);
// "" when either end is below 1, else "<start> 至 <end>".
QString membershipPeriodText(const TwMembershipStatus& m);
// Price by billing cycle ("monthly" or "yearly"); cents are dropped.
QString planPriceText(const TwMembershipPlan& plan, const QString& cycle);
QString formatAIChars(qint64 n);
// Binary gigabytes without a space: "10GB", "0.5GB"; "0" below one byte.
QString formatPlanBytes(qint64 n);
QString formatMonthlyTraffic(qint64 n);

} // namespace tidewick::panes
