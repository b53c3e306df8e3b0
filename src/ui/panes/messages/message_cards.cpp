/*
 * Paints the message cards of the list and turns pointer and keyboard input on them into actions.
 * For each message id the delegate caches a card: its layout and, once drawn without hover, a
 * picture of it. Size hints, painting, tooltips and hit tests all fetch the layout through _card,
 * so they agree on where things are. The view supplies the card width and the hover state the
 * delegate reads, and sends each action out with its message as actionTriggered. Pictures are
 * dropped under a byte budget, while layouts remain and allow repainting.
 */
#include "ui/panes/messages/message_cards.h"

#include "ui/kit/chip.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/shell/entry_lists.h"
#include "ui/theme/tidewick_theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using detail::kEntryRole;

ui::ToneColor messageStatusTone(const QString& status) {
    // A status that is not recognised is treated as Received and gets the accent colour.
    switch (messageStatusOf(status).value_or(MessageStatus::Received)) {
    case MessageStatus::Done:
        return ThemeTone::MessageDone;
    case MessageStatus::Copied:
        return ThemeTone::MessageCopied;
    case MessageStatus::Processing:
        return ThemeTone::MessageProcessing;
    case MessageStatus::Failed:
        return ui::ToneColor::Token::Danger;
    case MessageStatus::Received:
        break;
    }
    return ui::ToneColor::Token::Accent;
}

namespace {

const QString kDeleteTip = u"从本机列表移除"_s;

qint64 pictureBytes(const QPixmap& picture) {
    // Counts device pixels at 4 bytes each: a 1200 by 400 picture is 1,920,000 bytes. The cast
    // comes first so that the product is not computed in int. A null picture gives 0, so callers
    // can subtract it without a check.
    return qint64(picture.width()) * picture.height() * 4;
}

// Text on one line, vertically centred in a box, cut with an ellipsis to the box's width.
void drawLine(QPainter* painter, const QRectF& box, const QString& text, const QFont& font,
              const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignVCenter | align,
                      QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

// ---- Delegate ----

MessageCardDelegate::MessageCardDelegate(MessageCardView* view) : QStyledItemDelegate(view), _view(view) {}

void MessageCardDelegate::setCopiedId(qint64 id) {
    // No cache needs clearing here: _card compares the copied flag, so both the card that was
    // marked and the one marked now are laid out anew when next asked for. An id of 0 marks none.
    _copiedId = id;
}

int MessageCardDelegate::_cardWidth() const {
    return std::max(120, _view->cardWidth());
}

// The three members change together, since the byte count must match the pictures held. _card does
// not compare colours, so a kept picture retains those it was painted with until it is dropped,
// here or otherwise.
void MessageCardDelegate::clearCache() {
    _cards.clear();
    _pictured.clear();
    _pictureBytes = 0;
}

void MessageCardDelegate::_keepPicture(qint64 id) const {
    // The pictures of the cards drawn last are kept, up to a budget: the cards on screen and some
    // around them. A card whose picture went is painted again when it comes into view.
    _pictured.removeOne(id);
    // Keeps the list ordered from least to most recently drawn: with 5, 8, 3 in it, drawing 5
    // gives 8, 3, 5, and 8 is the first to go. The last entry is never dropped, so the card just
    // drawn keeps its picture even if it exceeds the budget alone.
    _pictured.append(id);
    while (_pictureBytes > kPictureBudget && _pictured.size() > 1) {
        const qint64 oldest = _pictured.takeFirst();
        auto it = _cards.find(oldest);
        if (it != _cards.end()) {
            _pictureBytes -= pictureBytes(it->picture);
            // Only the picture goes; the layout stays, so size hints and hit tests for this card
            // remain cheap.
            it->picture = QPixmap();
        }
    }
}

// Returns the cached card, laying it out again if anything it depends on has changed. The
// reference leads into the hash, so it must not be used after another call that may insert or
// remove cards.
MessageCardDelegate::Card& MessageCardDelegate::_card(const MessageEntry& message) const {
    const bool copied = _copiedId != 0 && message.id() == _copiedId;
    const int width = _cardWidth();
    auto it = _cards.find(message.id());
    // The whole message is compared, not just its id, so a new status or body under the same id
    // also leads to a new layout.
    if (it != _cards.end() && it->copied == copied && it->layout.width == width && it->message == message) {
        return *it;
    }
    // Runs only when a new id is about to be added, before a reference into the hash is taken. 256
    // triggers the sweep but is no hard limit, since cards with a picture survive it.
    if (it == _cards.end() && _cards.size() >= 256) {
        // A page holds 20 cards: the cards laid out but not drawn lately (no picture kept) belong to
        // pages left long ago or to messages gone.
        _cards.removeIf([](const QHash<qint64, Card>::iterator& c) { return c->picture.isNull(); });
    }
    ++_layoutsMade;
    Card& card = _cards[message.id()];
    // The old picture is about to be overwritten, so its bytes and its place in the order are
    // given up first; otherwise the count would keep growing and push out pictures too early.
    if (!card.picture.isNull()) {
        _pictureBytes -= pictureBytes(card.picture);
        _pictured.removeOne(message.id());
    }
    card = Card{message, copied, layoutMessageCard(message, copied, width), QPixmap()};
    return card;
}

const MessageCardLayout& MessageCardDelegate::layoutFor(const MessageEntry& message) const {
    return _card(message).layout;
}

QSize MessageCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const MessageCardLayout& l = layoutFor(index.data(kEntryRole).value<MessageEntry>());
    // The row is larger than the card by the band around it; cardRect takes that band off again
    // when painting.
    return QSize(l.width, l.height).grownBy(ui::CardListView::kCardBand);
}

// Draws the card with its top left corner at the painter's origin, so the caller either translates
// first or paints into a picture of the card's size. None as the hovered action matches no button
// and gives the plain look that is cached.
void MessageCardDelegate::_paintCard(QPainter* painter, const Card& card, MessageAction hovered,
                                     bool pressed) const {
    const MessageCardLayout& l = card.layout;
    const MessageEntry& m = card.message;
    const TidewickTokens t = TidewickTokens::of(_view);
    const MessageCardFonts& f = messageCardFonts();
    painter->setRenderHint(QPainter::Antialiasing);

    // The card: the surface, tinted and outlined in the status colour.
    const QColor color = messageStatusTone(m.status()).resolve(t);
    // Half a pixel in, so that the 1 pixel outline falls on whole pixels and is not cut at the
    // picture's edge.
    const QRectF box = QRectF(0, 0, l.width, l.height).adjusted(0.5, 0.5, -0.5, -0.5);
    // The surface needs its own pass: the status tint over it is nearly transparent, 0.045 or 0.09
    // for a failed card.
    painter->setBrush(t.surface);
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(box, radius::card, radius::card);
    painter->setBrush(withOpacity(color, l.failed ? 0.09 : 0.045));
    painter->setPen(QPen(withOpacity(color, l.failed ? 0.55 : 0.35), 1.0));
    painter->drawRoundedRect(box, radius::card, radius::card);

    drawLine(painter, l.timeRect, l.timeText, f.time, t.textSecondary);

    ui::paintChip(painter, l.chipRect, l.chipText, l.chipMark, f.chip, color);

    drawLine(painter, l.deliveryIdRect, l.deliveryIdText, f.deliveryId, t.textSecondary);

    // The actions.
    for (const MessageCardLayout::Button& b : l.buttons) {
        // Hovering the card away from its buttons gives Detail, which no button carries, so none
        // is highlighted.
        const bool over = b.action == hovered;
        if (over) {
            const QColor hover = b.action == MessageAction::Delete
                                     ? withOpacity(t.textPrimary, pressed ? 0.12 : 0.06)
                                     : withOpacity(t.accent, pressed ? 0.16 : 0.10);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            const double radius = b.action == MessageAction::Delete ? 8 : 10;
            painter->drawRoundedRect(b.rect, radius, radius);
        }
        if (b.action == MessageAction::Delete) {
            const QRectF icon(b.rect.center().x() - kCardDeleteIcon / 2,
                              b.rect.center().y() - kCardDeleteIcon / 2, kCardDeleteIcon, kCardDeleteIcon);
            ui::icon(ui::Icon::Delete, t.textSecondary, static_cast<int>(kCardDeleteIcon))
                .paint(painter, icon.toRect());
            continue;
        }
        const QFontMetricsF metrics(f.button);
        const double contentWidth = kCardButtonIcon + kCardButtonIconGap + metrics.horizontalAdvance(b.label);
        // Centres icon, gap and label as one group. A label 40 wide makes 16 + 6 + 40 = 62, which
        // in its 78 wide button leaves 8 on each side, the padding the layout counted on.
        const double left = b.rect.center().x() - contentWidth / 2;
        const QRect icon(static_cast<int>(std::round(left)),
                         static_cast<int>(std::round(b.rect.center().y() - kCardButtonIcon / 2)),
                         static_cast<int>(kCardButtonIcon), static_cast<int>(kCardButtonIcon));
        QIcon glyph;
        switch (b.action) {
        case MessageAction::CopyBody:
            glyph = ui::icon(card.copied ? ui::Icon::Check : ui::Icon::Copy, t.accent,
                             static_cast<int>(kCardButtonIcon));
            break;
        case MessageAction::Open:
            glyph = ui::icon(ui::Icon::OpenInNew, t.accent, static_cast<int>(kCardButtonIcon));
            break;
        // Delete was handled above, so of the buttons the layout makes only CopyLink gets here.
        default:
            glyph = ui::icon(ui::Icon::Link, t.accent, static_cast<int>(kCardButtonIcon));
            break;
        }
        glyph.paint(painter, icon);
        painter->setFont(f.button);
        painter->setPen(t.accent);
        // The extra pixel keeps rounding from clipping the end of the label.
        painter->drawText(QRectF(left + kCardButtonIcon + kCardButtonIconGap, b.rect.top(),
                                 metrics.horizontalAdvance(b.label) + 1, b.rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, b.label);
    }

    if (!l.detail.lines.isEmpty()) {
        painter->setPen(l.failed ? t.danger : t.textSecondary);
        ui::drawShapedText(painter, l.detail, l.detailBold ? f.detailBold : f.detail, l.detailRect.topLeft());
    }

    if (l.file) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(t.accent, 0.12));
        painter->drawRoundedRect(l.badgeRect, radius::input, radius::input);
        ui::paintIcon(painter, ui::Icon::File, l.badgeRect.adjusted(6, 6, -6, -6), t.accent);
        drawLine(painter, l.fileNameRect, l.fileNameText, f.fileName, t.textPrimary);
        if (!l.fileSizeText.isEmpty()) {
            drawLine(painter, l.fileSizeRect, l.fileSizeText, f.fileSize, t.textSecondary, Qt::AlignRight);
        }
        if (!l.body.lines.isEmpty()) {
            painter->setPen(t.textSecondary);
            ui::drawShapedText(painter, l.body, f.fileBody, l.bodyRect.topLeft());
        }
    } else {
        const QRectF bodyBox = l.bodyBoxRect.adjusted(0.5, 0.5, -0.5, -0.5);
        if (l.failed) {
            painter->setBrush(withOpacity(t.danger, 0.08));
            painter->setPen(QPen(withOpacity(t.danger, 0.30), 1.0));
        } else {
            painter->setBrush(withOpacity(t.border, 0.30));
            painter->setPen(QPen(withOpacity(t.border, 0.9), 1.0));
        }
        painter->drawRoundedRect(bodyBox, radius::control, radius::control);
        painter->setPen(t.textPrimary);
        ui::drawShapedText(painter, l.body, f.body, l.bodyRect.topLeft());
    }
}

void MessageCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const MessageEntry message = index.data(kEntryRole).value<MessageEntry>();
    Card& card = _card(message);
    const QRect target = ui::CardListView::cardRect(option.rect);
    // Action 0 is MessageAction::None, so a card counts as hovered only while the pointer is on
    // the card itself, not in the band around it.
    const bool hovered = _view->hoveredAction() != 0 && _view->hoveredIndex() == index;
    painter->save();
    if (hovered) {
        // A soft accent shadow in the space around the card, and the card painted with its hover marks.
        const QColor accent = TidewickTokens::of(_view).accent;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Four faint shapes, largest first, overlap so that the shadow deepens towards the card,
        // from 0.05 to about 0.19 where all cover. The largest reaches 2 pixels to the sides, 1 up
        // and 5 down, so the shadow seems to fall downwards.
        for (int i = 4; i >= 1; --i) {
            QColor c = accent;
            c.setAlphaF(0.05f);
            painter->setBrush(c);
            const QRectF around = QRectF(target).adjusted(-i * 0.5, -i * 0.5 + 1, i * 0.5, i + 1.0);
            painter->drawRoundedRect(around, 12 + i * 0.5, 12 + i * 0.5);
        }
        painter->translate(target.topLeft());
        // Painted directly, leaving the cached picture untouched: it has no hover marks and is
        // ready again once the pointer leaves.
        _paintCard(painter, card, static_cast<MessageAction>(_view->hoveredAction()),
                   _view->pressedOnHover());
    } else {
        const qreal ratio = _view->devicePixelRatioF();
        // A picture made for another pixel ratio would look blurred or be scaled, for example
        // after the window moves to another screen, so it is painted again.
        if (card.picture.isNull() || card.picture.devicePixelRatio() != ratio) {
            // Sized in device pixels: a 300 by 150 card at ratio 2 needs 600 by 300. With the
            // ratio set on the picture, _paintCard can go on using the layout's coordinates.
            QPixmap picture(QSize(card.layout.width, card.layout.height) * ratio);
            picture.setDevicePixelRatio(ratio);
            // A new pixmap's content is undefined, and the area outside the rounded corners is
            // never painted, so it has to start transparent.
            picture.fill(Qt::transparent);
            QPainter into(&picture);
            _paintCard(&into, card, MessageAction::None, false);
            // Ended before the picture is copied into the card, because copying a pixmap that is
            // still being painted on duplicates its pixels.
            into.end();
            _pictureBytes += pictureBytes(picture) - pictureBytes(card.picture);
            card.picture = picture;
        }
        painter->drawPixmap(target.topLeft(), card.picture);
        // Called after drawing, as it may drop pictures; this card moves to the end of the order
        // and keeps its own.
        _keepPicture(message.id());
    }
    painter->restore();
    // Drawn over the card and not into its picture, so moving the focus does not force any card to
    // be painted again.
    if ((option.state & QStyle::State_HasFocus) && _view->hasFocus()) {
        // The keyboard's card.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(TidewickTokens::of(_view).accent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(target).adjusted(1, 1, -1, -1), radius::card, radius::card);
        painter->restore();
    }
}

bool MessageCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const MessageCardLayout& l = layoutFor(index.data(kEntryRole).value<MessageEntry>());
        // Moves the point from the viewport to the card's own coordinates, which actionAt expects.
        const QPointF at = event->pos() - ui::CardListView::cardRect(option.rect).topLeft();
        if (l.actionAt(at) == MessageAction::Delete) {
            QToolTip::showText(event->globalPos(), kDeleteTip, view);
            return true;
        }
        // Takes the tip away once the pointer rests elsewhere on the card, instead of leaving it
        // there.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- View ----

MessageCardView::MessageCardView(QWidget* parent) : ui::CardListView(parent) {
    setObjectName(u"messageList"_s);
    _delegate = new MessageCardDelegate(this);
    setItemDelegate(_delegate);
    connect(this, &CardListView::actionActivated, this, [this](int action, const QModelIndex& index) {
        emit actionTriggered(static_cast<MessageAction>(action),
                             index.data(kEntryRole).value<MessageEntry>());
    });
}

MessageEntry MessageCardView::messageAt(int row) const {
    // Without a model, or for a row that gives no valid index, the result is a default
    // MessageEntry.
    return model() ? model()->index(row, 0).data(kEntryRole).value<MessageEntry>() : MessageEntry();
}

QRect MessageCardView::actionRect(int row, MessageAction action) const {
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid()) {
        return {};
    }
    const QRect card = cardRect(visualRect(index));
    const MessageCardLayout& l = _delegate->layoutFor(messageAt(row));
    if (action == MessageAction::Detail) {
        // A spot of the card away from its actions: the left of the time line.
        return QRectF(l.timeRect.topLeft(), QSizeF(24, l.timeRect.height()))
            .toRect()
            .translated(card.topLeft());
    }
    const MessageCardLayout::Button* b = l.button(action);
    // An action this card does not offer gives a null rectangle. The button pointer leads into the
    // cached layout, so it is used before any other card is asked for.
    return b ? b->rect.toRect().translated(card.topLeft()) : QRect();
}

int MessageCardView::actionAt(const QModelIndex& index, QPoint pointInRow) const {
    // Takes off the same band that sizeHint added, so the point is relative to the card. A point
    // in the band comes out negative or past the card's size and yields None, which the view sees
    // as 0.
    const QPoint inCard = pointInRow - QPoint(kCardBand.left(), kCardBand.top());
    return static_cast<int>(
        _delegate->layoutFor(index.data(kEntryRole).value<MessageEntry>()).actionAt(inCard));
}

void MessageCardView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // Taken by value, so the message stays intact even if a receiver of the signal changes the
        // model.
        const MessageEntry message = current.data(kEntryRole).value<MessageEntry>();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit actionTriggered(MessageAction::Detail, message);
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            // Sends the same action as a click on the delete button; returning keeps the base list
            // from handling the key as well.
            emit actionTriggered(MessageAction::Delete, message);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

} // namespace tidewick::panes
