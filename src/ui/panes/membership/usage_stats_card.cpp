/*
 * Shows the usage statistics of one period: a header with period menu and refresh button, then
 * either a message or four value tiles with an explanatory panel. The constructor builds the
 * widgets once, and render() fills them from the controller's membership feature, which holds the
 * period, loading flag, error and numbers. Clicks only call that feature; the card does not
 * subscribe to its changes, so render() has to be called after each one. Apart from that, the
 * tiles and panel rearrange themselves when their body changes width, and the icons are redrawn
 * when the palette changes.
 */
#include "ui/panes/membership/usage_stats_card.h"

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
    header->addWidget(ui::paneLabel(u"数据统计"_s, TextStyle{FontSize::Heading, QFont::ExtraBold}, box));
    header->addStretch(1);
    _period = new ui::PaneText(QString(), ui::paneFont(FontSize::Small), ui::ToneColor::Token::TextSecondary,
                               1, box);
    _period->setObjectName(u"usagePeriod"_s);
    header->addWidget(_period, 0, Qt::AlignVCenter);
    _periodButton = new QToolButton(box);
    _periodButton->setObjectName(u"usagePeriodButton"_s);
    setTwButtonStyle(_periodButton, TwButtonStyle::Icon);
    _periodButton->setToolTip(u"选择统计日期"_s);
    _periodButton->setAccessibleName(u"选择统计日期"_s);
    _periodButton->setIconSize(QSize(18, 18));
    _periodButton->setCursor(Qt::PointingHandCursor);
    connect(_periodButton, &QToolButton::clicked, this, [this] {
        // A fresh menu is built for each click, so its check mark and icon colours match the state
        // at that moment.
        QMenu* menu = buildPeriodMenu(this);
        // The card is the menu's parent, so without this attribute each closed menu would stay
        // alive until the card is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once and the menu lives on after this handler, which is why it is
        // created on the heap. The point is the button's lower left corner.
        menu->popup(_periodButton->mapToGlobal(QPoint(0, _periodButton->height())));
    });
    header->addWidget(_periodButton);
    // The ring and the refresh button take turns in this place: render() shows one of them and
    // hides the other.
    _busy = new ui::BusyRing(18, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Arc, box);
    header->addWidget(_busy, 0, Qt::AlignVCenter);
    _refresh = new QToolButton(box);
    _refresh->setObjectName(u"usageRefresh"_s);
    setTwButtonStyle(_refresh, TwButtonStyle::Icon);
    _refresh->setToolTip(u"刷新统计"_s);
    _refresh->setAccessibleName(u"刷新统计"_s);
    _refresh->setIconSize(QSize(18, 18));
    _refresh->setCursor(Qt::PointingHandCursor);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { startDetached(_controller.membershipFeature().loadUsage()); });
    header->addWidget(_refresh);
    column->addLayout(header);

    _message = ui::paneLabel(QString(), text::body, box);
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
    // The order must match values[] in render(), since label and value are paired by index alone.
    const QString labels[] = {u"上行数据"_s, u"下发数据"_s, u"附件流量"_s, u"带宽流量"_s};
    for (int i = 0; i < 4; ++i) {
        auto* tile = new ui::TintBox(_tiles);
        tile->setFill(ui::ToneColor::Token::Surface, 0, 0);
        tile->setOutline(ui::ToneColor::Token::Border, 1.0);
        tile->setRadius(radius::control);
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        tileColumn->setSpacing(4);
        tileColumn->addWidget(ui::paneLabel(labels[i], text::caption, tile));
        auto* value = ui::paneLabel(QString(), text::value, tile);
        value->setObjectName(u"usageTileValue"_s);
        tileColumn->addWidget(value);
        _tileValues.append(value);
        // Fills two columns row by row: index 1 goes to row 0, column 1, and index 2 to row 1,
        // column 0.
        tiles->addWidget(tile, i / 2, i % 2);
    }
    auto* panel = new ui::TintBox(_statsBody);
    panel->setObjectName(u"usagePanel"_s);
    panel->setFill(ui::ToneColor::Token::Border, 0.14, 0.14);
    panel->setOutline(ui::ToneColor::Token::Border, 0.35);
    panel->setRadius(radius::control);
    _panel = panel;
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        // Label 0 is the bold heading; the others are notes whose font size _arrange() sets.
        auto* label =
            ui::paneLabel(QString(), i == 0 ? TextStyle{FontSize::Small, QFont::Bold} : text::note, panel);
        label->setWordWrap(true);
        panelColumn->addWidget(label);
        _panelLabels.append(label);
    }
    panelColumn->addStretch(1);
    column->addWidget(_statsBody);
    column->addStretch(1);
    // The body's own width decides the arrangement, so its resize events are watched rather than
    // the card's.
    _statsBody->installEventFilter(this);
    _beside = false;
    // The last three calls need the widgets created above: _arrange() uses the tiles, the panel
    // and its labels, _restyle() both buttons, and render() the labels it fills.
    _arrange();
    _restyle();
    render();
}

// Refreshes all the variable texts and visibilities from the controller. An error comes before
// numbers, and missing numbers give a neutral message. Loading alone does not hide earlier
// numbers; it only locks the period button and shows the ring. Calling it repeatedly is harmless
// because it creates no widgets.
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
    // Qt does not reapply style sheet rules when a dynamic property changes, so the label is
    // unpolished and polished to pick up the new twRole.
    _message->style()->unpolish(_message);
    _message->style()->polish(_message);
    _message->setVisible(error || !stats);
    _statsBody->setVisible(!error && stats);
    // The numbers are read only when they exist. In the other cases the tiles keep their earlier
    // texts, hidden along with the body.
    if (!error && stats) {
        const QString values[] = {u"%1 条"_s.arg(stats->uplinkCount), u"%1 条"_s.arg(stats->downlinkCount),
                                  formatBytesForDisplay(stats->attachmentBytes),
                                  formatBytesForDisplay(stats->bandwidthBytes)};
        for (int i = 0; i < 4; ++i) {
            _tileValues[i]->setText(values[i]);
        }
        _panelLabels[0]->setText(u"统计说明"_s);
        _panelLabels[1]->setText(u"附件流量按上行和下发文件大小统计。"_s);
        _panelLabels[2]->setText(
            u"上行 %1 · 下发 %2"_s.arg(formatBytesForDisplay(stats->uplinkAttachmentBytes),
                                       formatBytesForDisplay(stats->downlinkAttachmentBytes)));
        _panelLabels[3]->setText(u"带宽流量按文件下载请求估算。"_s);
    }
}

QString UsageStatsCard::periodLabel() const {
    return _period->text();
}

QString UsageStatsCard::bodyMessage() const {
    // isVisibleTo() ignores whether the card itself is on screen, so the message is also returned
    // while the pane is hidden. With the numbers showing, the result is empty.
    return _message->isVisibleTo(this) ? _message->text() : QString();
}

// Reads the labels as they stand, even if the body is hidden: the strings are empty before the
// first numbers arrive and may be old ones during an error.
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

// Builds the menu without opening it. The parent given owns it, unless the caller arranges for
// earlier deletion as the click handler does.
QMenu* UsageStatsCard::buildPeriodMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"usagePeriodMenu"_s);
    const TidewickTokens t = TidewickTokens::of(this);
    // The actions capture the controller's address and not the card, so the controller has to
    // outlive the menu. The menu is the context of the connections, which end when it is
    // destroyed.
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
        // The check mark and bold type are fixed here, at build time; an open menu does not follow
        // a later period change.
        const bool selected = c->membershipFeature().usagePeriod() == value;
        QAction* action = menu->addAction(
            selected ? ui::icon(ui::Icon::Check, t.accent, 18, ui::kPaneIconDisabledOpacity) : QIcon(), text,
            menu, [c, value] { c->membershipFeature().setUsagePeriod(value); });
        // The action carries the period key, so it can be identified without relying on its
        // displayed text.
        action->setData(value);
        if (selected) {
            // Starting from the menu's own font changes just the weight and keeps family and size.
            QFont bold = menu->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
    return menu;
}

// Puts the panel beside the tiles when the body is at least 420 px wide, and below them otherwise.
// It runs on each resize of the body, so it returns early while the arrangement stays the same.
void UsageStatsCard::_arrange() {
    const bool beside = _statsBody->width() >= 420;
    // The count check lets the first call through: _beside starts as false, and a narrow body
    // would otherwise match it and leave the grid empty.
    if (beside == _beside && _statsGrid->count() > 0) {
        return;
    }
    _beside = beside;
    // removeWidget() only takes the item out of the layout; the widget keeps its parent and is
    // added again below. For a widget not yet in the grid it does nothing.
    _statsGrid->removeWidget(_tiles);
    _statsGrid->removeWidget(_panel);
    // Column stretches outlast the widgets in them. Without the reset, column 1 would keep its
    // share of the width after a switch to the stacked form, though nothing is in it.
    _statsGrid->setColumnStretch(0, 0);
    _statsGrid->setColumnStretch(1, 0);
    // The unchecked cast relies on the constructor having given the panel a QVBoxLayout.
    auto* panelColumn = static_cast<QVBoxLayout*>(_panel->layout());
    if (beside) {
        _statsGrid->addWidget(_tiles, 0, 0);
        _statsGrid->addWidget(_panel, 0, 1);
        // With 510 px and a spacing of 10, the remaining 500 are shared 3 : 2, about 300 for the
        // tiles and 200 for the panel, as far as their minimum widths allow.
        _statsGrid->setColumnStretch(0, 3);
        _statsGrid->setColumnStretch(1, 2);
        panelColumn->setContentsMargins(12, 12, 12, 12);
    } else {
        _statsGrid->addWidget(_tiles, 0, 0);
        _statsGrid->addWidget(_panel, 1, 0);
        panelColumn->setContentsMargins(10, 8, 10, 8);
    }
    // Starts at 1 so that the heading keeps its own font.
    for (int i = 1; i < _panelLabels.size(); ++i) {
        // 12.5 px beside the tiles, 12 px below them.
        _panelLabels[i]->setStyleSheet(beside ? u"font-size: 9.375pt;"_s : u"font-size: 12px;"_s);
    }
}

bool UsageStatsCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _statsBody && event->type() == QEvent::Resize) {
        _arrange();
    }
    // The event is passed on and not consumed, so the body still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The icons are created in a fixed theme colour, so they must be made again for each new palette.
// The menu is not included because it takes its colours when it is built.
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

} // namespace tidewick::panes
