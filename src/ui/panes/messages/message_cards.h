#pragma once

// The message cards of the messages pane, painted by a delegate into a list view: one card per row
// of a page model. A card is laid out and painted once per message, width and copy mark and kept as
// a picture, so cards that only move (a new message on top) cost a copy of that picture; the card
// under the pointer is painted afresh with its hover marks.
//
// A card: the time and the status chip; "delivery_id=…" and the actions ("复制正文" or "打开下载"
// and "复制链接", and the delete button); the status detail; the body in a tinted box (six lines
// at most), or for a file the file's name and size and the body under it (three lines at most).

#include "core/models.h"
#include "ui/kit/tone_color.h"
#include "ui/panes/messages/message_card_layout.h"

#include "ui/kit/card_list_view.h"

#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>

namespace tidewick::panes {

// The colour of a message status: done green, copied blue, processing orange, failed danger, the
// rest accent.
ui::ToneColor messageStatusTone(const QString& status);

class MessageCardView;

class MessageCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MessageCardDelegate(MessageCardView* view);

    // The card drawn with the copy feedback ("已复制" and a check mark).
    void setCopiedId(qint64 id);
    qint64 copiedId() const { return _copiedId; }
    // The card of a message at the list's current width.
    const MessageCardLayout& layoutFor(const MessageEntry& message) const;
    // Forgets every card laid out and painted (the theme or the screen changed).
    void clearCache();
    // How many times a card was laid out since the delegate was made.
    int layoutsMade() const { return _layoutsMade; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Card {
        MessageEntry message;
        bool copied = false;
        MessageCardLayout layout;
        QPixmap picture;
    };
    Card& _card(const MessageEntry& message) const;
    int _cardWidth() const;
    void _paintCard(QPainter* painter, const Card& card, MessageAction hovered, bool pressed) const;

    MessageCardView* _view;
    qint64 _copiedId = 0;
    // Marks the card's picture as drawn last; pictures drawn longest ago go over the budget.
    void _keepPicture(qint64 id) const;

    static constexpr qint64 kPictureBudget = 8 * 1024 * 1024;
    mutable QHash<qint64, Card> _cards;
    // The cards with a picture, the one drawn last at the end, and the bytes of their pictures.
    mutable QList<qint64> _pictured;
    mutable qint64 _pictureBytes = 0;
    mutable int _layoutsMade = 0;
};

// The list of cards: a click on an action (released over the action it was pressed on) is told
// with the card's message; Enter opens the current card, Delete removes it.
class MessageCardView final : public ui::CardListView {
    Q_OBJECT
public:
    explicit MessageCardView(QWidget* parent = nullptr);

    MessageCardDelegate* cards() const { return _delegate; }
    // The message of a row of the model, and the rectangle of one of its actions in the viewport
    // (empty when the card has no such action).
    MessageEntry messageAt(int row) const;
    QRect actionRect(int row, MessageAction action) const;

signals:
    void actionTriggered(tidewick::panes::MessageAction action, const tidewick::MessageEntry& message);

protected:
    int actionAt(const QModelIndex& index, QPoint pointInRow) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MessageCardDelegate* _delegate = nullptr;
};

} // namespace tidewick::panes
