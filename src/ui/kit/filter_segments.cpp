/*
 * Shows a row of mutually exclusive filter choices whose highlight follows a value held by the
 * owner. A click moves nothing by itself: it runs the owner's select callback, and the highlight
 * changes when the owner answers with setSelectedValue. That call goes to each segment, which
 * fades one number between 0 and 1, and painting derives its colours and outline width from that
 * number. Replacing the value list discards the segments and builds new ones, even when that
 * happens inside a click on one of them.
 */
#include "ui/kit/filter_segments.h"

#include "ui/kit/seen_animation.h"
#include "ui/theme/tidewick_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace tidewick::ui {

namespace {

// Pixel measures shared by the size hints and paintEvent, so the width asked for matches the width
// the dot and label use.
constexpr int kDot = 8;
constexpr int kPadX = 12;
constexpr int kGapDotLabel = 8;
constexpr int kHeight = 38;

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

FilterSegment::FilterSegment(QString value, std::function<QString(const QString&)> label,
                             std::function<QColor(const QString&)> color, QWidget* parent)
    : QAbstractButton(parent), _value(std::move(value)), _label(std::move(label)), _color(std::move(color)) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the keyboard alone, so a mouse click does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    // With the horizontal hint ignored, a long label does not claim more room than its neighbours;
    // the equal stretch set in _rebuild decides the widths.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(this->label());
    setAccessibleName(this->label());
    setCheckable(true);
    setAutoExclusive(true);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kAnimationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        update();
    });
    _seen = new SeenAnimation(_animation, this);
}

QString FilterSegment::label() const {
    return _label ? _label(_value) : _value;
}

QColor FilterSegment::color() const {
    return _color ? _color(_value) : TidewickTokens::of(this).accent;
}

void FilterSegment::setSelected(bool selected, bool animate) {
    // Owners may repeat the current state on every redraw; returning here lets a fade already
    // under way run on undisturbed.
    if (selected == _selected) {
        return;
    }
    _selected = selected;
    // An auto-exclusive button refuses to be unchecked while it is the checked one; the owner
    // may select no segment at all.
    setAutoExclusive(false);
    // With exclusivity off, checking this segment does not uncheck its siblings, which is why
    // setSelectedValue visits every segment.
    setChecked(selected);
    setAutoExclusive(true);
    const double target = selected ? 1.0 : 0.0;
    _animation->stop();
    if (animate && isVisible()) {
        // The fade starts from the current value, so a change of mind halfway does not jump: a
        // segment deselected at 0.6 runs from 0.6 down to 0.
        _animation->setStartValue(_t);
        _animation->setEndValue(target);
        _seen->start();
    } else {
        _t = target;
        update();
    }
}

QSize FilterSegment::sizeHint() const {
    QFont f = font();
    // Measured in bold, the weight of the selected state, so the hint stays the same when the
    // selection moves. A label 60 px wide gives 24 + 8 + 8 + 60 = 100 px.
    f.setWeight(QFont::Bold);
    const int text = QFontMetrics(f).horizontalAdvance(label());
    return {kPadX * 2 + kDot + kGapDotLabel + text, kHeight};
}

QSize FilterSegment::minimumSizeHint() const {
    return {kPadX * 2 + kDot, kHeight};
}

void FilterSegment::paintEvent(QPaintEvent*) {
    const TidewickTokens tokens = TidewickTokens::of(this);
    const QColor c = color();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Background and outline move between the plain and the selected look.
    const QColor fill = mix(tokens.background, withOpacity(c, 0.16), _t);
    const QColor outline = mix(tokens.border, c, _t);
    const double lineWidth = 1.0 + 0.4 * _t;
    // A stroke straddles its path, so the box is inset by half the line width to keep the outline
    // inside the widget: 0.7 px on each side at the full 1.4 px.
    const QRectF box = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius::control, radius::control);
    // The tint goes over the page colour so it reads the same on any background.
    p.fillPath(path, tokens.background);
    p.fillPath(path, fill);
    p.setPen(QPen(outline, lineWidth));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(focusRingPen(tokens));
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), radius::input, radius::input);
    }

    // Dot and label, centred together; the label is cut with an ellipsis when the row is narrow.
    QFont f = font();
    // The weight follows _selected and switches at once, while the colours follow _t. The same
    // font then measures, elides and draws the text.
    f.setWeight(_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int available = width() - 2 * kPadX - kDot - kGapDotLabel;
    const QString text = fm.elidedText(label(), Qt::ElideRight, std::max(available, 0));
    const int contentWidth = kDot + kGapDotLabel + fm.horizontalAdvance(text);
    // Centres dot and label but never starts left of the padding. At a width of 200 with 60 px of
    // text the content is 76 px wide and starts at 62.
    const qreal x0 = std::max<qreal>(kPadX, (width() - contentWidth) / 2.0);
    const qreal cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(x0, cy - kDot / 2.0, kDot, kDot));
    p.setPen(mix(tokens.textPrimary, c, _t));
    // The extra pixel is slack for a label that exactly fits: at a width of 100, 60 px of text
    // gets a 61 px box.
    p.drawText(QRectF(x0 + kDot + kGapDotLabel, 0, width() - x0 - kDot - kGapDotLabel - kPadX + 1, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}

FilterSegments::FilterSegments(QStringList values, QString selected, LabelFn label, ColorFn color,
                               SelectFn onSelect, QWidget* parent)
    : QWidget(parent), _values(std::move(values)), _selected(std::move(selected)), _label(std::move(label)),
      _color(std::move(color)), _onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("filterSegments"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(spacing::regular);
    _rebuild();
}

void FilterSegments::setValues(const QStringList& values) {
    if (values == _values) {
        return;
    }
    _values = values;
    _rebuild();
}

void FilterSegments::setSelectedValue(const QString& value) {
    // Kept even when no segment matches, so a later setValues that brings the value in highlights
    // it.
    _selected = value;
    for (FilterSegment* s : _segments) {
        s->setSelected(s->value() == value);
    }
}

FilterSegment* FilterSegments::segmentFor(const QString& value) const {
    for (FilterSegment* s : _segments) {
        if (s->value() == value) {
            return s;
        }
    }
    return nullptr;
}

void FilterSegments::_rebuild() {
    for (FilterSegment* s : _segments) {
        _row->removeWidget(s);
        // Deletion waits for the event loop because this may run inside a segment's own clicked
        // signal. Until then the old segment is still a child, and without hiding it would show
        // beneath the new row.
        s->hide();
        s->deleteLater();
    }
    _segments.clear();
    for (const QString& value : std::as_const(_values)) {
        auto* segment = new FilterSegment(value, _label, _color, this);
        // New segments take their state without a fade, so a rebuilt row does not replay the
        // selection.
        segment->setSelected(value == _selected, false);
        connect(segment, &QAbstractButton::clicked, this, [this, value] {
            // The selection action may redraw the owner, which can replace this row.
            QPointer<FilterSegments> self(this);
            if (_onSelect) {
                _onSelect(value);
            }
            if (self) {
                emit segmentActivated(value);
            }
        });
        _row->addWidget(segment, 1);
        _segments.append(segment);
    }
}

} // namespace tidewick::ui
