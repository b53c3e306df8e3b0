#pragma once

// A list view whose rows are cards painted by a delegate, with areas that react to a click (buttons,
// or the whole card). The view keeps the card and area under the pointer, and the one a press began
// on, for the delegate to paint; a click released over the area it was pressed on is told with the
// row's index. The rows are laid out again only when the model changes them.
//
//   class LogRowView final : public CardListView {
//       int actionAt(const QModelIndex& index, QPoint pointInRow) const override { ... }
//   };
//   connect(view, &CardListView::actionActivated, this, [](int action, const QModelIndex& row) { ... });

#include <QListView>
#include <QMargins>
#include <QPersistentModelIndex>

namespace tidewick::ui {

class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

    // The space around each card inside its row: 8 px between cards, room for the hover marks.
    static constexpr QMargins kCardBand{2, 4, 8, 4};
    // The card of a row: the row without that space.
    static QRect cardRect(const QRect& rowRect) { return rowRect.marginsRemoved(kCardBand); }
    // The width a card has in the list now.
    int cardWidth() const { return viewport()->width() - kCardBand.left() - kCardBand.right(); }

    // The row and area under the pointer (area 0: none), and whether the left button went down on
    // that same area.
    QModelIndex hoveredIndex() const { return _hover; }
    int hoveredAction() const { return _hoverAction; }
    bool pressedOnHover() const;

signals:
    void actionActivated(int action, const QModelIndex& index);

protected:
    // The area under a point given in the row's own coordinates: 0 none, a positive number an area
    // that reacts to a click, a negative one an area that only shows the pointer is over it.
    virtual int actionAt(const QModelIndex& index, QPoint pointInRow) const = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Hit {
        QModelIndex index;
        int action = 0;
    };
    Hit _hitAt(QPoint pos) const;
    void _setHover(const Hit& hit);
    void _updateRow(const QModelIndex& index);

    QPersistentModelIndex _hover;
    int _hoverAction = 0;
    QPersistentModelIndex _pressed;
    int _pressedAction = 0;
};

} // namespace tidewick::ui
