/*
 * Paints rounded boxes and builds two ready-made pieces of a pane from them: the plain card and
 * the scrolling column. The setters of TintBox only store values and ask for a repaint; the tone
 * colours are resolved against the theme's tokens inside paintEvent, so a repaint picks up the
 * tokens of that moment. The children of a box play no part in its painting.
 */
#include "ui/kit/cards.h"

#include "ui/theme/tidewick_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tidewick::ui {

// ---- TintBox ----

TintBox::TintBox(QWidget* parent) : QWidget(parent) {}

void TintBox::setFill(ToneColor color, double fromOpacity, double toOpacity, Gradient gradient) {
    _fill = color;
    _fillFrom = fromOpacity;
    _fillTo = toOpacity;
    _gradient = gradient;
    update();
}

void TintBox::setOutline(ToneColor color, double opacity, double width) {
    _outline = color;
    _outlineOpacity = opacity;
    _outlineWidth = width;
    update();
}

void TintBox::setRadius(double radius) {
    _radius = radius;
    update();
}

void TintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens tokens = TidewickTokens::of(this);
    // A pen is centred on the path it draws, so the box shrinks by half the outline width on each
    // side: width 1 gives an inset of 0.5 and the line stays inside the widget.
    const double inset = _outlineWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor fill = _fill.resolve(tokens);
    // A flat fill uses the first opacity alone; the second counts only for a gradient.
    if (_gradient == Gradient::None) {
        painter.setBrush(withOpacity(fill, _fillFrom));
    } else {
        const QPointF end = _gradient == Gradient::Vertical     ? box.bottomLeft()
                            : _gradient == Gradient::Horizontal ? box.topRight()
                                                                : box.bottomRight();
        QLinearGradient gradient(box.topLeft(), end);
        gradient.setColorAt(0, withOpacity(fill, _fillFrom));
        gradient.setColorAt(1, withOpacity(fill, _fillTo));
        painter.setBrush(gradient);
    }
    if (_outlineWidth > 0 && _outlineOpacity > 0) {
        painter.setPen(QPen(withOpacity(_outline.resolve(tokens), _outlineOpacity), _outlineWidth));
    } else {
        // Needed because a pen of width 0 would still draw a one-pixel line.
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, _radius, _radius);
}

TintBox* paneCard(QWidget* parent) {
    auto* card = new TintBox(parent);
    card->setFill(ToneColor::Token::Surface, 1.0, 1.0);
    card->setOutline(ToneColor::Token::Border, 1.0);
    card->setRadius(radius::card);
    return card;
}

ScrollColumn paneScrollColumn(QWidget* page, const QMargins& margins) {
    ScrollColumn body;
    body.scroll = new QScrollArea(page);
    body.scroll->setWidgetResizable(true);
    body.scroll->setFrameShape(QFrame::NoFrame);
    // The controls inside are the Tab stops (the area scrolls to each); the area itself is none.
    body.scroll->setFocusPolicy(Qt::NoFocus);
    body.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.content = new QWidget(body.scroll);
    body.column = new QVBoxLayout(body.content);
    body.column->setContentsMargins(margins);
    body.column->setSpacing(spacing::large);
    return body;
}

} // namespace tidewick::ui
