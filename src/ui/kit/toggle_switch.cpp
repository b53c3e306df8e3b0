/*
 * Paints an on/off switch and builds a settings row around it, with a title and a subtitle beside
 * the switch. The switch holds the state; the row keeps no copy and passes the switch's toggled
 * signal on as its own. A click elsewhere on the row toggles the switch and so emits the signal,
 * while SwitchRow::setChecked changes the state silently.
 */
#include "ui/kit/toggle_switch.h"

#include "ui/kit/labels.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tidewick::ui {

using namespace Qt::StringLiterals;

// ---- ToggleSwitch ----

namespace {
// The gap between the track and the widget's edge, where the focus ring goes.
constexpr int kRingRoom = 3;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Without this, a click or Space would press the button but not change its state, and toggled
    // would not be emitted.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    // A track of 42 × 22 plus 3 px on each side gives 48 × 28.
    return {42 + 2 * kRingRoom, 22 + 2 * kRingRoom};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const bool on = isChecked();
    double opacity = isEnabled() ? 1.0 : 0.45;
    painter.setOpacity(opacity);
    const QRectF track = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    painter.setPen(on ? Qt::NoPen : QPen(t.border, 1.5));
    painter.setBrush(on ? t.accent : withOpacity(t.border, 0.6));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 3 px from the track's edge. At the hinted size the track is 22 high and runs
    // from x = 3 to 45, so the knob is 16 wide and starts at 6 when off and at 45 - 3 - 16 = 26
    // when on.
    const double d = track.height() - 6;
    const double x = on ? track.right() - 3 - d : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? t.tones.onAccent : t.textSecondary);
    painter.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        painter.setOpacity(1.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(focusRingPen(t));
        // The ring's line runs 1 px inside the widget's edge, in the room that sizeHint adds
        // around the track.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2.0, ring.height() / 2.0);
    }
}

// ---- SwitchRow ----

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(spacing::large);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(spacing::hairline);
    auto* titleLabel = paneLabel(title, TextStyle{FontSize::Body, QFont::Medium}, this);
    titleLabel->setObjectName(u"switchTitle"_s);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = paneLabel(subtitle, text::note, this);
    subtitleLabel->setObjectName(u"switchSubtitle"_s);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    _switch = new ToggleSwitch(this);
    _switch->setObjectName(u"switchToggle"_s);
    // The keyboard focus lands on the switch, not on the row, so the switch carries both texts for
    // assistive technology.
    _switch->setAccessibleName(title);
    _switch->setAccessibleDescription(subtitle);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    connect(_switch, &ToggleSwitch::toggled, this, &SwitchRow::toggled);
    setCursor(Qt::PointingHandCursor);
}

// Blocks the switch's signals during the change, so a screen that writes a stored value into the
// row does not receive toggled as if the user had clicked.
void SwitchRow::setChecked(bool on) {
    if (_switch->isChecked() != on) {
        const QSignalBlocker block(_switch);
        _switch->setChecked(on);
        _switch->update();
    }
}

bool SwitchRow::isChecked() const {
    return _switch->isChecked();
}

void SwitchRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press makes this row receive the matching release. Other buttons are
    // ignored and go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton && isEnabled());
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click. A click on the switch itself is handled by the
    // button and does not toggle a second time here.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        _switch->toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SwitchRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // This event also arrives when an ancestor is enabled or disabled, so the cursor follows that
    // as well.
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

} // namespace tidewick::ui
