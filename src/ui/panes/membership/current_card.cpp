/*
 * Builds a card that describes the membership status it is given: heading with period, plan name,
 * usage lines and, where granted, a support contact. All of it is read once in the constructor and
 * there is no way to update it, so a changed status needs a new card. The accessors read back from
 * the labels or fields that were filled then.
 */
#include "ui/panes/membership/current_card.h"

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
    // The free plan has no period to show, so _period stays empty and the heading falls back to
    // the plain words.
    if (m.code != u"free") {
        _period = membershipPeriodText(m);
    }
    auto* head =
        ui::paneLabel(_period.isEmpty() ? u"当前方案"_s : u"当前方案　"_s + _period, text::secondary, box);
    head->setObjectName(u"currentHead"_s);
    head->setWordWrap(true);
    column->addWidget(head);
    // The name is cut to a bounded length and one line, so nameText can return less than the
    // status holds.
    _name = ui::paneLabel(boundedText(m.name, kPreviewChars, 1), text::value, box);
    _name->setObjectName(u"currentName"_s);
    column->addWidget(_name);
    const auto b = [](qint64 n) { return formatBytesForDisplay(n); };
    // The totals come from their own fields and are not added up here. With 3 sent up, 5 sent
    // down, 8 used and a limit of 100, the first line ends in 8/100.
    QStringList lines = {
        u"今日消息：上行 %1 · 下发 %2 · 合计 %3/%4"_s.arg(m.messageUplinkToday)
            .arg(m.messageDownlinkToday)
            .arg(m.messageUsedToday)
            .arg(m.rights.dailyMessageLimit),
        u"本月附件流量：上行 %1 · 下发 %2 · 合计 %3/%4"_s.arg(
            b(m.trafficUplinkMonth), b(m.trafficDownlinkMonth), b(m.trafficUsedMonth),
            b(m.rights.monthlyTrafficBytes)),
        u"接收端：%1/%2 个"_s.arg(m.terminalUsed).arg(m.rights.terminalLimit),
    };
    // A limit of zero or less means there is no allowance to measure against, so the line is left
    // out.
    if (m.rights.aiOptimizeCharLimit > 0) {
        lines.append(u"本月 AI 文字优化校正 %1/%2"_s.arg(formatAIChars(m.aiOptimizeCharsUsed),
                                                         formatAIChars(m.rights.aiOptimizeCharLimit)));
    }
    for (const QString& text : lines) {
        auto* label = secondaryLine(text, box);
        column->addWidget(label);
        // The labels are kept in display order, which is the order lines returns.
        _lines.append(label);
    }
    // Needs both the right and a contact to show. Otherwise _support stays null, and that is what
    // showsSupport tests.
    if (m.rights.allowExclusiveSupport && !m.exclusiveSupportWechat.isEmpty()) {
        _support = new QWidget(box);
        auto* row = new QHBoxLayout(_support);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(6);
        row->addWidget(
            new ui::Badge(ui::Icon::Support, ui::ToneColor::Token::Accent, 16, 16, 0, 0, _support));
        auto* text = ui::paneLabel(u"专属客服微信："_s + m.exclusiveSupportWechat,
                                   TextStyle{FontSize::Small, QFont::Bold}, _support);
        // Lets the user select the contact with the mouse and copy it.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        column->addWidget(_support);
    }
    // Takes up spare height at the bottom, so the lines stay together at the top when the card is
    // stretched.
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

} // namespace tidewick::panes
