/*
 * Lays out one line of a plan's feature list: a small painted mark, a label and a value. The mark
 * is handed to an icon widget that picks symbol and colour when it paints, while the row keeps its
 * own copy for callers to query. Nothing can be changed after construction apart from what the
 * theme decides.
 */
#include "ui/panes/membership/feature_row.h"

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

// ---- FeatureRow ----

namespace {

// Looks the theme colours up in each paint instead of storing them, so a repaint after a theme
// change is enough. It needs no Q_OBJECT since it declares no signals or slots.
class MarkIcon final : public QWidget {
public:
    MarkIcon(FeatureRow::Mark mark, QWidget* parent) : QWidget(parent), _mark(mark) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const TidewickTokens t = TidewickTokens::of(this);
        // There is no default branch: a mark added to the enum draws nothing until it gets a case
        // here.
        switch (_mark) {
        case FeatureRow::Mark::Neutral:
            ui::paintIcon(&painter, ui::Icon::Dot, QRectF(rect()), t.textSecondary);
            break;
        case FeatureRow::Mark::Yes:
            ui::paintIcon(&painter, ui::Icon::CheckCircle, QRectF(rect()), t.tones.positive);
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
    // The icon's fixed 16 and the margins of 3 above and below make the row at least 22 high.
    row->addWidget(new MarkIcon(mark, this), 0, Qt::AlignVCenter);
    _label =
        new ui::PaneText(label, ui::paneFont(FontSize::Small), ui::ToneColor::Token::TextSecondary, 1, this);
    // The label alone has a stretch, so it takes the free width and pushes the value to the end.
    // In a row 200 wide with a value of 40, it gets 200 - 16 - 8 - 8 - 40 = 128.
    row->addWidget(_label, 1, Qt::AlignVCenter);
    _value = ui::paneLabel(value, TextStyle{FontSize::Small, QFont::DemiBold}, this);
    row->addWidget(_value, 0, Qt::AlignVCenter);
}

QString FeatureRow::label() const {
    return _label->text();
}

QString FeatureRow::value() const {
    return _value->text();
}

} // namespace tidewick::panes
