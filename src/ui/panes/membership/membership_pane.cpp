#include "ui/panes/membership/membership_pane.h"

#include "api/detached.h"
#include "api/tidewick_api.h"
#include "pages/pull_refresh_area.h"
#include "theme/tidewick_theme.h"
#include "ui_kit/badge.h"
#include "ui_kit/busy_ring.h"
#include "ui_kit/cards.h"
#include "ui_kit/controls.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/tone_color.h"
#include "ui_kit/wrapped_text.h"
#include "util/formatters.h"
#include "util/text_preview.h"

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

namespace {

constexpr QRgb kHighlightLight = 0xFF7C3AED;
constexpr QRgb kHighlightDark = 0xFFC084FC;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr qint64 kGiB = 1073741824LL;

bool isDark(const QWidget* widget) {
    return TidewickTokens::of(widget).background.lightness() < 128;
}

QColor highlightFor(const QWidget* widget) {
    return QColor::fromRgba(isDark(widget) ? kHighlightDark : kHighlightLight);
}

QString supportText(bool allowed) {
    return allowed ? u"支持"_s : u"不支持"_s;
}

FeatureRow::Mark yesNo(bool allowed) {
    return allowed ? FeatureRow::Mark::Yes : FeatureRow::Mark::No;
}

// A card of the pane: surface, border outline, radius 12.
ui::TintBox* card(QWidget* parent) {
    return ui::paneCard(parent);
}

QLabel* secondaryLine(const QString& text, QWidget* parent) {
    auto* label = ui::paneLabel(text, 12.5, 400, u"secondary"_s, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- Texts ----

QString formatMembershipDate(qint64 seconds) {
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    return u"%1年%2月%3日"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

QString membershipPeriodText(const TwMembershipStatus& m) {
    if (m.periodStart() < 1 || m.periodEnd() < 1) {
        return QString();
    }
    return formatMembershipDate(m.periodStart()) + u" 至 "_s + formatMembershipDate(m.periodEnd());
}

QString planPriceText(const TwMembershipPlan& plan, const QString& cycle) {
    const qint64 monthly = plan.monthlyPriceCents();
    if (monthly == 0) {
        return u"0元/月"_s;
    }
    if (cycle != u"yearly") {
        return u"%1元/月"_s.arg(monthly / 100);
    }
    const qint64 yearly = plan.yearlyPriceCents() > 0 ? plan.yearlyPriceCents() : monthly * 12;
    return u"%1元/年"_s.arg(yearly / 100);
}

QString formatAIChars(qint64 n) {
    if (n < 1) {
        return u"0"_s;
    }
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

// ---- FeatureRow ----

namespace {

class MarkIcon final : public QWidget {
public:
    MarkIcon(FeatureRow::Mark mark, QWidget* parent) : QWidget(parent), _mark(mark) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const TidewickTokens t = TidewickTokens::of(this);
        switch (_mark) {
        case FeatureRow::Mark::Neutral:
            ui::paintIcon(&painter, ui::Icon::Dot, QRectF(rect()), t.textSecondary);
            break;
        case FeatureRow::Mark::Yes:
            ui::paintIcon(&painter, ui::Icon::CheckCircle, QRectF(rect()), QColor::fromRgba(kGreen));
            break;
        case FeatureRow::Mark::No:
            ui::paintIcon(&painter, ui::Icon::Cross, QRectF(rect()), t.danger);
            break;
        }
    }

private:
    FeatureRow::Mark _mark;
};

} // namespace

FeatureRow::FeatureRow(const QString& label, const QString& value, Mark mark, QWidget* parent)
    : QWidget(parent), _mark(mark) {
    setObjectName(u"featureRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    row->addWidget(new MarkIcon(mark, this), 0, Qt::AlignVCenter);
    _label = new ui::PaneText(label, ui::paneFont(13), ui::ToneColor::Token::TextSecondary, 1, this);
    row->addWidget(_label, 1, Qt::AlignVCenter);
    _value = ui::paneLabel(value, 13, 600, QString(), this);
    row->addWidget(_value, 0, Qt::AlignVCenter);
}

QString FeatureRow::label() const {
    return _label->text();
}

QString FeatureRow::value() const {
    return _value->text();
}

// ---- BillingTabs ----

BillingTabs::BillingTabs(const QString& cycle, bool highlighted, QWidget* parent)
    : QWidget(parent), _cycle(cycle == u"yearly" ? u"yearly"_s : u"monthly"_s), _highlighted(highlighted) {
    setObjectName(u"billingTabs"_s);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BillingTabs::sizeHint() const {
    return {160, 32};
}

QRect BillingTabs::segmentRect(int index) const {
    const int half = width() / 2;
    return index == 0 ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

void BillingTabs::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void BillingTabs::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const QString chosen = segmentRect(0).contains(at)   ? u"monthly"_s
                           : segmentRect(1).contains(at) ? u"yearly"_s
                                                         : QString();
    if (!chosen.isEmpty()) {
        emit cycleChosen(chosen);
    }
}

void BillingTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const QColor h = highlightFor(this);
    const int selected = _cycle == u"yearly" ? 1 : 0;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(box, r, r);
    painter.setClipPath(outline);
    QFont font = ui::paneFont(13, QFont::DemiBold);
    painter.setFont(font);
    for (int i = 0; i < 2; ++i) {
        const QRectF seg = QRectF(segmentRect(i));
        const bool on = i == selected;
        QColor fill = Qt::transparent;
        QColor text = t.textPrimary;
        if (_highlighted) {
            fill = on ? h : QColor(Qt::transparent);
            text = on ? QColor(Qt::white) : h;
        } else if (on) {
            fill = withOpacity(t.accent, 0.15);
            text = t.accent;
        }
        painter.fillRect(seg, fill);
        painter.setPen(text);
        QRectF label = seg;
        if (on) {
            label.adjust(14, 0, 0, 0);
        }
        painter.drawText(label, Qt::AlignCenter, i == 0 ? u"月付"_s : u"年付"_s);
        if (on) {
            const QFontMetricsF m(font);
            const double textWidth = m.horizontalAdvance(i == 0 ? u"月付"_s : u"年付"_s);
            const double x = label.center().x() - textWidth / 2 - 16;
            ui::paintIcon(&painter, ui::Icon::Check, QRectF(x, seg.center().y() - 7, 14, 14), text);
        }
    }
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    const QColor line = _highlighted ? h : t.border;
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, height()));
    if (_highlighted) {
        // Outline H around the selected segment, H at 55 % around the other.
        painter.setPen(QPen(withOpacity(h, 0.55), 1));
        painter.drawRoundedRect(box, r, r);
        painter.setPen(QPen(h, 1));
        painter.save();
        painter.setClipRect(segmentRect(selected));
        painter.drawRoundedRect(box, r, r);
        painter.restore();
    } else {
        painter.setPen(QPen(t.border, 1));
        painter.drawRoundedRect(box, r, r);
    }
}

// ---- PlanCard ----

PlanCard::PlanCard(const TwMembershipPlan& plan, bool featured, bool current, const QString& cycle,
                   bool canChangeCycle, QWidget* parent)
    : QWidget(parent), _plan(plan), _featured(featured), _current(current) {
    setObjectName(u"planCard"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* name =
        ui::paneLabel(boundedText(plan.name(), kPreviewChars, 1), featured ? 18 : 16, 800, QString(), this);
    name->setObjectName(u"planName"_s);
    column->addWidget(name);
    if (plan.monthlyPriceCents() > 0 && canChangeCycle) {
        _tabs = new BillingTabs(cycle, current, this);
        connect(_tabs, &BillingTabs::cycleChosen, this, &PlanCard::cycleChosen);
        column->addWidget(_tabs);
    }
    _price = ui::paneLabel(planPriceText(plan, featured ? u"monthly"_s : cycle), 18, 700, u"accent"_s, this);
    _price->setObjectName(u"planPrice"_s);
    _price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(_price);

    auto* features = new QVBoxLayout;
    features->setSpacing(0);
    const qint64 ai = plan.aiOptimizeCharLimit();
    const struct {
        QString label;
        QString value;
        FeatureRow::Mark mark;
    } rows[] = {
        {u"每天消息"_s, u"%1 条"_s.arg(plan.dailyMessageLimit()), FeatureRow::Mark::Neutral},
        {u"终端数量"_s, u"%1 个"_s.arg(plan.terminalLimit()), FeatureRow::Mark::Neutral},
        {u"消息文本字数"_s, u"%1 字"_s.arg(plan.messageBodyLimit()), FeatureRow::Mark::Neutral},
        {u"上传文件"_s, supportText(plan.allowUpload()), yesNo(plan.allowUpload())},
        {u"桌面下发"_s, supportText(plan.allowDownlink()), yesNo(plan.allowDownlink())},
        {u"专属客服"_s, supportText(plan.allowExclusiveSupport()), yesNo(plan.allowExclusiveSupport())},
        {u"高优先级需求定制"_s, supportText(plan.allowPriorityCustom()), yesNo(plan.allowPriorityCustom())},
        {u"AI 文字优化校正"_s, ai < 1 ? u"不支持"_s : formatAIChars(ai) + u"/月"_s, yesNo(ai > 0)},
        {u"文件流量"_s, formatMonthlyTraffic(plan.monthlyTrafficBytes()), FeatureRow::Mark::Neutral},
    };
    for (const auto& r : rows) {
        auto* row = new FeatureRow(r.label, r.value, r.mark, this);
        features->addWidget(row);
        _features.append(row);
    }
    column->addLayout(features);
    if (!featured) {
        column->addStretch(1);
    }
    _button = new QPushButton(current ? u"当前方案"_s : u"手机端升级"_s, this);
    _button->setObjectName(u"planButton"_s);
    setTwButtonStyle(_button, TwButtonStyle::PrimaryFilled);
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

void PlanCard::_restyle() {
    if (!_current) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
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
        update();
    }
}

void PlanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const double width = _current ? 1.8 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(t.surface);
    painter.setPen(QPen(_current ? highlightFor(this) : t.border, width));
    painter.drawRoundedRect(box, 12, 12);
}

// ---- CurrentCard ----

CurrentCard::CurrentCard(const TwMembershipStatus& m, QWidget* parent) : QWidget(parent) {
    setObjectName(u"currentCard"_s);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* box = card(this);
    frame->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    if (m.code() != u"free") {
        _period = membershipPeriodText(m);
    }
    auto* head = ui::paneLabel(_period.isEmpty() ? u"当前方案"_s : u"当前方案　"_s + _period, 13, 400,
                               u"secondary"_s, box);
    head->setObjectName(u"currentHead"_s);
    head->setWordWrap(true);
    column->addWidget(head);
    _name = ui::paneLabel(boundedText(m.name(), kPreviewChars, 1), 20, 800, QString(), box);
    _name->setObjectName(u"currentName"_s);
    column->addWidget(_name);
    const auto b = [](qint64 n) { return formatBytesForDisplay(n); };
    QStringList lines = {
        u"今日消息：上行 %1 · 下发 %2 · 合计 %3/%4"_s.arg(m.messageUplinkToday())
            .arg(m.messageDownlinkToday())
            .arg(m.messageUsedToday())
            .arg(m.dailyMessageLimit()),
        u"本月附件流量：上行 %1 · 下发 %2 · 合计 %3/%4"_s.arg(
            b(m.trafficUplinkMonth()), b(m.trafficDownlinkMonth()), b(m.trafficUsedMonth()),
            b(m.monthlyTrafficBytes())),
        u"接收端：%1/%2 个"_s.arg(m.terminalUsed()).arg(m.terminalLimit()),
    };
    if (m.aiOptimizeCharLimit() > 0) {
        lines.append(u"本月 AI 文字优化校正 %1/%2"_s.arg(formatAIChars(m.aiOptimizeCharsUsed()),
                                                         formatAIChars(m.aiOptimizeCharLimit())));
    }
    for (const QString& text : lines) {
        auto* label = secondaryLine(text, box);
        column->addWidget(label);
        _lines.append(label);
    }
    if (m.allowExclusiveSupport() && !m.exclusiveSupportWechat().isEmpty()) {
        _support = new QWidget(box);
        auto* row = new QHBoxLayout(_support);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(6);
        row->addWidget(
            new ui::Badge(ui::Icon::Support, ui::ToneColor::Token::Accent, 16, 16, 0, 0, _support));
        auto* text =
            ui::paneLabel(u"专属客服微信："_s + m.exclusiveSupportWechat(), 13, 700, QString(), _support);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        column->addWidget(_support);
    }
    column->addStretch(1);
}

QString CurrentCard::nameText() const {
    return _name->text();
}

QStringList CurrentCard::lines() const {
    QStringList out;
    for (QLabel* l : _lines) {
        out.append(l->text());
    }
    return out;
}

// ---- UsageStatsCard ----

UsageStatsCard::UsageStatsCard(ReceiverController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(u"usageStatsCard"_s);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* box = card(this);
    frame->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(ui::paneLabel(u"数据统计"_s, 18, 800, QString(), box));
    header->addStretch(1);
    _period = new ui::PaneText(QString(), ui::paneFont(13), ui::ToneColor::Token::TextSecondary, 1, box);
    _period->setObjectName(u"usagePeriod"_s);
    header->addWidget(_period, 0, Qt::AlignVCenter);
    _periodButton = new QToolButton(box);
    _periodButton->setObjectName(u"usagePeriodButton"_s);
    setTwButtonStyle(_periodButton, TwButtonStyle::Icon);
    _periodButton->setToolTip(u"选择统计日期"_s);
    _periodButton->setIconSize(QSize(18, 18));
    _periodButton->setCursor(Qt::PointingHandCursor);
    connect(_periodButton, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildPeriodMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(_periodButton->mapToGlobal(QPoint(0, _periodButton->height())));
    });
    header->addWidget(_periodButton);
    _busy = new ui::BusyRing(18, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Arc, box);
    header->addWidget(_busy, 0, Qt::AlignVCenter);
    _refresh = new QToolButton(box);
    _refresh->setObjectName(u"usageRefresh"_s);
    setTwButtonStyle(_refresh, TwButtonStyle::Icon);
    _refresh->setToolTip(u"刷新统计"_s);
    _refresh->setIconSize(QSize(18, 18));
    _refresh->setCursor(Qt::PointingHandCursor);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { startDetached(_controller.membershipFeature().loadUsage()); });
    header->addWidget(_refresh);
    column->addLayout(header);

    _message = ui::paneLabel(QString(), 14, 400, QString(), box);
    _message->setObjectName(u"usageMessage"_s);
    _message->setWordWrap(true);
    column->addWidget(_message);

    _statsBody = new QWidget(box);
    _statsGrid = new QGridLayout(_statsBody);
    _statsGrid->setContentsMargins(0, 0, 0, 0);
    _statsGrid->setSpacing(10);
    _tiles = new QWidget(_statsBody);
    auto* tiles = new QGridLayout(_tiles);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    const QString labels[] = {u"上行数据"_s, u"下发数据"_s, u"附件流量"_s, u"带宽流量"_s};
    for (int i = 0; i < 4; ++i) {
        auto* tile = new ui::TintBox(_tiles);
        tile->setFill(ui::ToneColor::Token::Surface, 0, 0);
        tile->setOutline(ui::ToneColor::Token::Border, 1.0);
        tile->setRadius(10);
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        tileColumn->setSpacing(4);
        tileColumn->addWidget(ui::paneLabel(labels[i], 12, 400, u"secondary"_s, tile));
        auto* value = ui::paneLabel(QString(), 20, 800, QString(), tile);
        value->setObjectName(u"usageTileValue"_s);
        tileColumn->addWidget(value);
        _tileValues.append(value);
        tiles->addWidget(tile, i / 2, i % 2);
    }
    auto* panel = new ui::TintBox(_statsBody);
    panel->setObjectName(u"usagePanel"_s);
    panel->setFill(ui::ToneColor::Token::Border, 0.14, 0.14);
    panel->setOutline(ui::ToneColor::Token::Border, 0.35);
    panel->setRadius(10);
    _panel = panel;
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        auto* label = ui::paneLabel(QString(), i == 0 ? 13 : 12.5, i == 0 ? 700 : 400,
                                    i == 0 ? QString() : u"secondary"_s, panel);
        label->setWordWrap(true);
        panelColumn->addWidget(label);
        _panelLabels.append(label);
    }
    panelColumn->addStretch(1);
    column->addWidget(_statsBody);
    column->addStretch(1);
    _statsBody->installEventFilter(this);
    _beside = false;
    _arrange();
    _restyle();
    render();
}

void UsageStatsCard::render() {
    const ReceiverController& c = _controller;
    const bool loading = c.membershipFeature().usageLoading();
    _period->setText(c.membershipFeature().usagePeriodLabel());
    _periodButton->setEnabled(!loading);
    _busy->setVisible(loading);
    _refresh->setVisible(!loading);
    const auto& error = c.membershipFeature().usageError();
    const auto& stats = c.membershipFeature().usage();
    if (error) {
        _message->setText(boundedText(*error));
        _message->setProperty("twRole", u"danger"_s);
    } else if (!stats) {
        _message->setText(u"暂无统计数据"_s);
        _message->setProperty("twRole", u"secondary"_s);
    }
    _message->style()->unpolish(_message);
    _message->style()->polish(_message);
    _message->setVisible(error || !stats);
    _statsBody->setVisible(!error && stats);
    if (!error && stats) {
        const QString values[] = {
            u"%1 条"_s.arg(stats->uplinkCount()), u"%1 条"_s.arg(stats->downlinkCount()),
            formatBytesForDisplay(stats->attachmentBytes()), formatBytesForDisplay(stats->bandwidthBytes())};
        for (int i = 0; i < 4; ++i) {
            _tileValues[i]->setText(values[i]);
        }
        _panelLabels[0]->setText(u"统计说明"_s);
        _panelLabels[1]->setText(u"附件流量按上行和下发文件大小统计。"_s);
        _panelLabels[2]->setText(
            u"上行 %1 · 下发 %2"_s.arg(formatBytesForDisplay(stats->uplinkAttachmentBytes()),
                                       formatBytesForDisplay(stats->downlinkAttachmentBytes())));
        _panelLabels[3]->setText(u"带宽流量按文件下载请求估算。"_s);
    }
}

QString UsageStatsCard::periodLabel() const {
    return _period->text();
}

QString UsageStatsCard::bodyMessage() const {
    return _message->isVisibleTo(this) ? _message->text() : QString();
}

QStringList UsageStatsCard::tileValues() const {
    QStringList out;
    for (QLabel* l : _tileValues) {
        out.append(l->text());
    }
    return out;
}

QStringList UsageStatsCard::panelLines() const {
    QStringList out;
    for (QLabel* l : _panelLabels) {
        out.append(l->text());
    }
    return out;
}

QMenu* UsageStatsCard::buildPeriodMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"usagePeriodMenu"_s);
    const TidewickTokens t = TidewickTokens::of(this);
    ReceiverController* c = &_controller;
    menu->addAction(ui::icon(ui::Icon::ChevronLeft, t.textPrimary, 18, ui::kPaneIconDisabledOpacity),
                    u"上一期"_s, menu, [c] { c->membershipFeature().moveUsagePeriod(-1); });
    menu->addAction(ui::icon(ui::Icon::Today, t.textPrimary, 18, ui::kPaneIconDisabledOpacity), u"回到当前"_s,
                    menu, [c] { c->membershipFeature().resetUsagePeriod(); });
    menu->addAction(ui::icon(ui::Icon::ChevronRight, t.textPrimary, 18, ui::kPaneIconDisabledOpacity),
                    u"下一期"_s, menu, [c] { c->membershipFeature().moveUsagePeriod(1); });
    menu->addSeparator();
    const std::pair<QString, QString> periods[] = {
        {u"day"_s, u"按日"_s}, {u"month"_s, u"按月"_s}, {u"year"_s, u"按年"_s}};
    for (const auto& [value, text] : periods) {
        const bool selected = c->membershipFeature().usagePeriod() == value;
        QAction* action = menu->addAction(
            selected ? ui::icon(ui::Icon::Check, t.accent, 18, ui::kPaneIconDisabledOpacity) : QIcon(), text,
            menu, [c, value] { c->membershipFeature().setUsagePeriod(value); });
        action->setData(value);
        if (selected) {
            QFont bold = menu->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
    return menu;
}

void UsageStatsCard::_arrange() {
    const bool beside = _statsBody->width() >= 420;
    if (beside == _beside && _statsGrid->count() > 0) {
        return;
    }
    _beside = beside;
    _statsGrid->removeWidget(_tiles);
    _statsGrid->removeWidget(_panel);
    _statsGrid->setColumnStretch(0, 0);
    _statsGrid->setColumnStretch(1, 0);
    auto* panelColumn = static_cast<QVBoxLayout*>(_panel->layout());
    if (beside) {
        _statsGrid->addWidget(_tiles, 0, 0);
        _statsGrid->addWidget(_panel, 0, 1);
        _statsGrid->setColumnStretch(0, 3);
        _statsGrid->setColumnStretch(1, 2);
        panelColumn->setContentsMargins(12, 12, 12, 12);
    } else {
        _statsGrid->addWidget(_tiles, 0, 0);
        _statsGrid->addWidget(_panel, 1, 0);
        panelColumn->setContentsMargins(10, 8, 10, 8);
    }
    for (int i = 1; i < _panelLabels.size(); ++i) {
        // 12.5 px beside the tiles, 12 px below them.
        _panelLabels[i]->setStyleSheet(beside ? u"font-size: 9.375pt;"_s : u"font-size: 12px;"_s);
    }
}

bool UsageStatsCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _statsBody && event->type() == QEvent::Resize) {
        _arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void UsageStatsCard::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _periodButton->setIcon(ui::icon(ui::Icon::Calendar, t.textPrimary, 18, ui::kPaneIconDisabledOpacity));
    _refresh->setIcon(ui::icon(ui::Icon::Refresh, t.textPrimary, 18, ui::kPaneIconDisabledOpacity));
}

void UsageStatsCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

// ---- MembershipSummaryGrid ----

namespace {
constexpr int kGridGap = 12;

std::pair<int, int> splitWidths(int width) {
    const int room = std::max(0, width - kGridGap);
    const int left = room * 4 / 11;
    return {left, room - left};
}
} // namespace

MembershipSummaryGrid::MembershipSummaryGrid(QWidget* current, QWidget* stats, QWidget* parent)
    : QWidget(parent), _current(current), _stats(stats) {
    setObjectName(u"membershipSummaryGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _current->setParent(this);
    _stats->setParent(this);
    _current->show();
    _stats->show();
}

void MembershipSummaryGrid::setCurrent(QWidget* current) {
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _current = current;
    _current->setParent(this);
    _current->show();
    updateGeometry();
    _place();
}

int MembershipSummaryGrid::heightForWidth(int width) const {
    if (width >= kSideBySideWidth) {
        const auto [left, right] = splitWidths(width);
        return std::max(_current->heightForWidth(left) > 0 ? _current->heightForWidth(left)
                                                           : _current->sizeHint().height(),
                        _stats->heightForWidth(right) > 0 ? _stats->heightForWidth(right)
                                                          : _stats->sizeHint().height());
    }
    const int a =
        _current->heightForWidth(width) > 0 ? _current->heightForWidth(width) : _current->sizeHint().height();
    const int b =
        _stats->heightForWidth(width) > 0 ? _stats->heightForWidth(width) : _stats->sizeHint().height();
    return a + kGridGap + b;
}

QSize MembershipSummaryGrid::sizeHint() const {
    return {900, heightForWidth(900)};
}

QSize MembershipSummaryGrid::minimumSizeHint() const {
    return {300, heightForWidth(std::max(300, width()))};
}

bool MembershipSummaryGrid::event(QEvent* event) {
    // The cards are placed by hand: a change of their size hints lays them out again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        _place();
        return true;
    }
    return QWidget::event(event);
}

void MembershipSummaryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void MembershipSummaryGrid::_place() {
    const int w = width();
    if (w >= kSideBySideWidth) {
        const auto [left, right] = splitWidths(w);
        const int h = height();
        _current->setGeometry(0, 0, left, h);
        _stats->setGeometry(left + kGridGap, 0, right, h);
    } else {
        const int a =
            _current->heightForWidth(w) > 0 ? _current->heightForWidth(w) : _current->sizeHint().height();
        const int b = _stats->heightForWidth(w) > 0 ? _stats->heightForWidth(w) : _stats->sizeHint().height();
        _current->setGeometry(0, 0, w, a);
        _stats->setGeometry(0, a + kGridGap, w, b);
    }
}

// ---- MembershipPane ----

MembershipPane::MembershipPane(ReceiverController& controller, std::function<void()> support, QWidget* parent)
    : QWidget(parent), _controller(controller), _onSupport(std::move(support)) {
    setObjectName(u"membershipPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PullRefreshArea(this);
    _scroll->setObjectName(u"membershipScroll"_s);
    ReceiverController* c = &controller;
    _scroll->setRefreshAction([c]() -> QCoro::Task<void> {
        // Both loads start at once; the refresh ends when both have finished.
        QCoro::Task<void> membership = c->membershipFeature().load();
        QCoro::Task<void> stats = c->membershipFeature().loadUsage();
        return [](QCoro::Task<void> a, QCoro::Task<void> b) -> QCoro::Task<void> {
            co_await std::move(a);
            co_await std::move(b);
        }(std::move(membership), std::move(stats));
    });
    auto* content = new QWidget(_scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(0);

    _errorCard = card(content);
    _errorCard->setObjectName(u"membershipErrorCard"_s);
    auto* errorColumn = new QVBoxLayout(_errorCard);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    errorColumn->setSpacing(10);
    _errorText = ui::paneLabel(QString(), 14, 500, u"danger"_s, _errorCard);
    _errorText->setWordWrap(true);
    errorColumn->addWidget(_errorText);
    _retry = new QPushButton(u"重试"_s, _errorCard);
    _retry->setObjectName(u"membershipRetry"_s);
    setTwButtonStyle(_retry, TwButtonStyle::CompactOutlined);
    connect(_retry, &QPushButton::clicked, this, [c] { startDetached(c->membershipFeature().load()); });
    errorColumn->addWidget(_retry, 0, Qt::AlignLeft);
    column->addWidget(_errorCard);

    _stats = new UsageStatsCard(controller, nullptr);
    _grid = new MembershipSummaryGrid(new QWidget, _stats, content);
    column->addWidget(_grid);
    _gapAfterCurrent = new QWidget(content);
    _gapAfterCurrent->setFixedHeight(12);
    column->addWidget(_gapAfterCurrent);

    _plansBusy = new ui::BusyRing(28, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Arc, content);
    _plansBusy->setObjectName(u"membershipPlansBusy"_s);
    column->addWidget(_plansBusy, 0, Qt::AlignHCenter);
    _plans = new QWidget(content);
    _plansLayout = new QVBoxLayout(_plans);
    _plansLayout->setContentsMargins(0, 0, 0, 0);
    _plansLayout->setSpacing(12);
    column->addWidget(_plans);
    column->addSpacing(12);

    _closing = card(content);
    _closing->setObjectName(u"membershipClosing"_s);
    auto* closing = new QVBoxLayout(_closing);
    closing->setContentsMargins(16, 16, 16, 16);
    closing->setSpacing(10);
    auto* closingText =
        ui::paneLabel(u"升级会员请在手机发送端 App 操作：我的 → 高级会员。"_s, 14, 400, QString(), _closing);
    closingText->setWordWrap(true);
    closing->addWidget(closingText);
    _support = new QPushButton(u"功能扩展需求 · 联系客服"_s, _closing);
    _support->setObjectName(u"membershipSupport"_s);
    setTwButtonStyle(_support, TwButtonStyle::CompactOutlined);
    _support->setIconSize(QSize(16, 16));
    connect(_support, &QPushButton::clicked, this, [this] {
        if (_onSupport) {
            _onSupport();
        }
    });
    closing->addWidget(_support, 0, Qt::AlignLeft);
    column->addWidget(_closing);
    column->addStretch(1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);

    connect(&controller, &ReceiverController::changesSettled, this, &MembershipPane::_render);
    connect(&controller.membershipFeature(), &MembershipFeature::membershipChanged, this,
            &MembershipPane::_showMembership);
    _showMembership();
    _render();
    _support->setIcon(
        ui::icon(ui::Icon::Support, TidewickTokens::of(this).textPrimary, 16, ui::kPaneIconDisabledOpacity));

    if (controller.membershipFeature().plans().isEmpty() && !controller.membershipFeature().loading()) {
        startDetached(controller.membershipFeature().load());
    }
    if (!controller.membershipFeature().usage() && !controller.membershipFeature().usageLoading()) {
        startDetached(controller.membershipFeature().loadUsage());
    }
}

MembershipPane::~MembershipPane() = default;

void MembershipPane::setBillingCycle(const QString& cycle) {
    const QString next = cycle == u"yearly" ? u"yearly"_s : u"monthly"_s;
    if (next == _cycle) {
        return;
    }
    _cycle = next;
    _rebuildPlans();
}

void MembershipPane::_render() {
    const ReceiverController& c = _controller;
    const auto& m = c.membershipFeature().status();
    const auto& error = c.membershipFeature().error();
    _errorCard->setVisible(!m && error.has_value());
    if (!m && error) {
        _errorText->setText(boundedText(*error));
    }
    _grid->setVisible(m.has_value());
    const bool waiting = c.membershipFeature().loading() && c.membershipFeature().plans().isEmpty();
    _gapAfterCurrent->setVisible(m.has_value() && !waiting);
    _plansBusy->setVisible(waiting);
    _plans->setVisible(!waiting);
    _stats->render();
}

void MembershipPane::_showMembership() {
    if (const auto& m = _controller.membershipFeature().status()) {
        _currentCard = new CurrentCard(*m);
        _grid->setCurrent(_currentCard);
    }
    _rebuildPlans();
}

void MembershipPane::_rebuildPlans() {
    const ReceiverController& c = _controller;
    const QList<TwMembershipPlan> plans = c.membershipFeature().plans();
    const auto& m = c.membershipFeature().status();
    const QString currentCode = m ? m->code() : u"free"_s;
    while (QLayoutItem* item = _plansLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _freeCard = nullptr;
    _paidCards.clear();

    const auto first = [&plans](const QString& code) -> std::optional<TwMembershipPlan> {
        for (const TwMembershipPlan& p : plans) {
            if (p.code() == code) {
                return p;
            }
        }
        return std::nullopt;
    };
    if (const auto free = first(u"free"_s)) {
        _freeCard = new PlanCard(*free, true, free->code() == currentCode, u"monthly"_s, false, _plans);
        _plansLayout->addWidget(_freeCard);
    }
    auto* row = new QWidget(_plans);
    row->setObjectName(u"paidPlans"_s);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    for (const QString& code : {u"basic"_s, u"medium"_s, u"advanced"_s}) {
        if (const auto plan = first(code)) {
            auto* planCard = new PlanCard(*plan, false, plan->code() == currentCode, _cycle, true, row);
            connect(planCard, &PlanCard::cycleChosen, this, &MembershipPane::setBillingCycle);
            rowLayout->addWidget(planCard, 1);
            _paidCards.append(planCard);
        }
    }
    if (_paidCards.isEmpty()) {
        delete row;
    } else {
        _plansLayout->addWidget(row);
    }
}

void MembershipPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _support) {
        _support->setIcon(ui::icon(ui::Icon::Support, TidewickTokens::of(this).textPrimary, 16,
                                   ui::kPaneIconDisabledOpacity));
    }
}

} // namespace tidewick::panes
