#include "ui/kit/card_list_view.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace tidewick::ui {

CardListView::CardListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The card behind the list shows through.
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    verticalScrollBar()->setSingleStep(24);
}

bool CardListView::pressedOnHover() const {
    return _pressed.isValid() && _pressed == _hover && _pressedAction == _hoverAction;
}

CardListView::Hit CardListView::_hitAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        return {};
    }
    const int action = actionAt(index, pos - visualRect(index).topLeft());
    return {action ? index : QModelIndex(), action};
}

void CardListView::_updateRow(const QModelIndex& index) {
    if (index.isValid()) {
        viewport()->update(visualRect(index));
    }
}

void CardListView::_setHover(const Hit& hit) {
    if (hit.index == _hover && hit.action == _hoverAction) {
        return;
    }
    const QModelIndex before = _hover;
    _hover = hit.index;
    _hoverAction = hit.action;
    viewport()->setCursor(_hoverAction > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _updateRow(before);
    if (hit.index != before) {
        _updateRow(hit.index);
    }
}

void CardListView::mousePressEvent(QMouseEvent* event) {
    const Hit hit = _hitAt(event->position().toPoint());
    _setHover(hit);
    if (event->button() == Qt::LeftButton) {
        _pressed = hit.index;
        _pressedAction = hit.action;
        _updateRow(hit.index);
    }
    QListView::mousePressEvent(event);
}

void CardListView::mouseMoveEvent(QMouseEvent* event) {
    _setHover(_hitAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void CardListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Hit hit = _hitAt(event->position().toPoint());
    const bool same =
        hit.action != 0 && _pressed.isValid() && hit.index == _pressed && hit.action == _pressedAction;
    const QModelIndex pressed = _pressed;
    _pressed = QPersistentModelIndex();
    _pressedAction = 0;
    _updateRow(pressed);
    if (same) {
        emit actionActivated(hit.action, hit.index);
    }
}

void CardListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    _setHover({});
}

} // namespace tidewick::ui
