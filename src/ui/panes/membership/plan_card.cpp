/*
 * Builds one plan's card: name, optional billing tabs, price, a list of feature rows and a button,
 * all filled once in the constructor from a copy of the plan. A cycle chosen in the tabs is only
 * passed on as the card's own signal; the price here does not change, so showing another cycle
 * takes a new card. The card paints its own frame, and the current plan gets a thicker highlighted
 * border and a shadow. Both follow the theme through palette changes.
 */
#include "ui/panes/membership/plan_card.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/membership/membership_looks.h"
#include "ui/panes/membership/membership_texts.h"
#include "ui/shell/pull_refresh_area.h"
#include "ui/theme/tidewick_theme.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;
using namespace membership_looks;

// ---- PlanCard ----

PlanCard::PlanCard(const TwMembershipPlan& plan, bool featured, bool current, const QString& cycle,
                   bool canChangeCycle, QWidget* parent)
    : QWidget(parent), _plan(plan), _featured(featured), _current(current) {
    setObjectName(u"planCard"_s);
    // paintEvent draws the rounded background and border itself, so the style sheet must not fill
    // the rectangle as well.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* name =
        ui::paneLabel(boundedText(plan.name, kPreviewChars, 1),
                      TextStyle{featured ? FontSize::Heading : FontSize::Title, QFont::ExtraBold}, this);
    name->setObjectName(u"planName"_s);
    column->addWidget(name);
    // A free plan has no cycle to choose, so it gets no tabs even when changing the cycle is
    // allowed. _tabs then stays null, and users of tabs() must check for that.
    if (plan.monthlyPriceCents > 0 && canChangeCycle) {
        _tabs = new BillingTabs(cycle, current, this);
        connect(_tabs, &BillingTabs::cycleChosen, this, &PlanCard::cycleChosen);
        column->addWidget(_tabs);
    }
    // The featured card ignores the chosen cycle and is priced by the month.
    _price = ui::paneLabel(planPriceText(plan, featured ? u"monthly"_s : cycle),
                           TextStyle{FontSize::Heading, QFont::Bold, TextTone::Accent}, this);
    _price->setObjectName(u"planPrice"_s);
    _price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(_price);

    auto* features = new QVBoxLayout;
    features->setSpacing(0);
    const qint64 ai = plan.rights.aiOptimizeCharLimit;
    const struct {
        QString label;
        QString value;
        FeatureRow::Mark mark;
    } rows[] = {
        {u"每天消息"_s, u"%1 条"_s.arg(plan.rights.dailyMessageLimit), FeatureRow::Mark::Neutral},
        {u"终端数量"_s, u"%1 个"_s.arg(plan.rights.terminalLimit), FeatureRow::Mark::Neutral},
        {u"消息文本字数"_s, u"%1 字"_s.arg(plan.rights.messageBodyLimit), FeatureRow::Mark::Neutral},
        {u"上传文件"_s, supportText(plan.rights.allowUpload), yesNo(plan.rights.allowUpload)},
        {u"桌面下发"_s, supportText(plan.rights.allowDownlink), yesNo(plan.rights.allowDownlink)},
        {u"专属客服"_s, supportText(plan.rights.allowExclusiveSupport),
         yesNo(plan.rights.allowExclusiveSupport)},
        {u"高优先级需求定制"_s, supportText(plan.allowPriorityCustom), yesNo(plan.allowPriorityCustom)},
        {u"AI 文字优化校正"_s, ai < 1 ? u"不支持"_s : formatAIChars(ai) + u"/月"_s, yesNo(ai > 0)},
        {u"文件流量"_s, formatMonthlyTraffic(plan.rights.monthlyTrafficBytes), FeatureRow::Mark::Neutral},
    };
    for (const auto& r : rows) {
        auto* row = new FeatureRow(r.label, r.value, r.mark, this);
        features->addWidget(row);
        _features.append(row);
    }
    column->addLayout(features);
    // In a compact card the stretch takes up spare height above the button, so cards of equal
    // height keep their buttons level at the bottom even if their contents differ in height.
    if (!featured) {
        column->addStretch(1);
    }
    _button = new QPushButton(current ? u"当前方案"_s : u"手机端升级"_s, this);
    _button->setObjectName(u"planButton"_s);
    setTwButtonStyle(_button, TwButtonStyle::PrimaryFilled);
    // The button is disabled for the current plan and for the others alike: its text only informs,
    // and no click handler is connected.
    _button->setEnabled(false);
    column->addWidget(_button);
    _restyle();
}

QString PlanCard::priceText() const {
    return _price->text();
}

QColor PlanCard::highlight() const {
    return highlightFor(this);
}

// Brings the shadow in line with _current and the theme. It may run repeatedly: an existing shadow
// is reused and only gets its values set again.
void PlanCard::_restyle() {
    if (!_current) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        // The widget takes ownership of the effect and deletes it when it is replaced or cleared,
        // so the effect is not deleted by hand.
        setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(withOpacity(highlightFor(this), 0.30));
}

void PlanCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
        // Recolouring the shadow does not cover the border and background, whose colours are read
        // while painting, so a repaint is requested too.
        update();
    }
}

void PlanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const double width = _current ? 1.8 : 1.0;
    // A pen stroke is centred on its path, so the box is inset by half the pen width to keep the
    // border from being clipped. For a current card 200 px wide the path runs from 0.9 to 199.1
    // and the stroke from 0 to 200.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(t.surface);
    painter.setPen(QPen(_current ? highlightFor(this) : t.border, width));
    painter.drawRoundedRect(box, radius::card, radius::card);
}

} // namespace tidewick::panes
