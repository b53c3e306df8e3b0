#include "ui/panes/messages/message_cards.h"

#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "ui/kit/chip.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/message_detail_page.h"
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

constexpr double kPadLeft = 14;
constexpr double kPadTop = 12;
constexpr double kPadRight = 12;
constexpr double kPadBottom = 12;
constexpr double kSpacing = 6;
constexpr double kButtonHeight = 36;
constexpr double kButtonPad = 8;
constexpr double kButtonMinWidth = 64;
constexpr double kButtonIcon = 16;
constexpr double kButtonIconGap = 6;
constexpr double kButtonGap = 2;
constexpr double kDeleteSide = 26;
constexpr double kDeleteIcon = 18;
constexpr double kBadgeSide = 28;
constexpr double kBoxPadX = 12;
constexpr double kBoxPadY = 10;
const QString kDeleteTip = u"从本机列表移除"_s;

struct Fonts {
    QFont time = ui::paneFont(FontSize::Caption);
    QFont chip = ui::paneFont(FontSize::Caption, QFont::DemiBold);
    QFont deliveryId = ui::paneFont(FontSize::Footnote);
    QFont button = ui::paneFont(FontSize::Body, QFont::DemiBold);
    QFont detail = ui::paneFont(FontSize::Small);
    QFont detailBold = ui::paneFont(FontSize::Small, QFont::Bold);
    QFont fileName = ui::paneFont(FontSize::Body, QFont::DemiBold);
    QFont fileSize = ui::paneFont(FontSize::Footnote);
    QFont fileBody = ui::paneFont(FontSize::Small);
    QFont body = ui::paneFont(FontSize::Body);
};
const Fonts& fonts() {
    static const Fonts f;
    return f;
}

double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).lineSpacing());
}

qint64 pictureBytes(const QPixmap& picture) {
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

// ---- Layout ----

MessageAction MessageCardLayout::actionAt(QPointF point) const {
    for (const Button& b : buttons) {
        if (b.rect.contains(point)) {
            return b.action;
        }
    }
    return QRectF(0, 0, width, height).contains(point) ? MessageAction::Detail : MessageAction::None;
}

const MessageCardLayout::Button* MessageCardLayout::button(MessageAction action) const {
    for (const Button& b : buttons) {
        if (b.action == action) {
            return &b;
        }
    }
    return nullptr;
}

MessageCardLayout layoutMessageCard(const MessageEntry& message, bool copied, int width) {
    const Fonts& f = fonts();
    MessageCardLayout l;
    l.width = width;
    l.failed = messageStatusOf(message.status()) == MessageStatus::Failed;
    l.file = message.isFile();
    const double left = kPadLeft;
    const double right = std::max(left + 40, width - kPadRight);
    const double inner = right - left;
    double y = kPadTop;

    // The time and the status chip.
    l.chipText = statusLabel(message.status());
    l.chipMark = l.failed ? ui::Chip::Mark::Error : ui::Chip::Mark::Dot;
    const QSize chip = ui::chipSize(l.chipText, l.chipMark, f.chip);
    const double chipWidth = chip.width();
    const double chipHeight = chip.height();
    const double timeHeight = lineHeight(f.time);
    const double first = std::max(chipHeight, timeHeight);
    l.chipRect = QRectF(right - chipWidth, y + (first - chipHeight) / 2, chipWidth, chipHeight);
    l.timeText = formatDateTime(message.receivedAt());
    l.timeRect =
        QRectF(left, y + (first - timeHeight) / 2, std::max(0.0, l.chipRect.left() - 8 - left), timeHeight);
    y += first + kSpacing;

    // The delivery id and the actions, the delete button last.
    QList<std::pair<MessageAction, QString>> actions;
    if (l.file) {
        actions = {{MessageAction::Open, u"打开下载"_s}, {MessageAction::CopyLink, u"复制链接"_s}};
    } else {
        actions = {{MessageAction::CopyBody, copied ? u"已复制"_s : u"复制正文"_s}};
    }
    const QFontMetricsF buttonMetrics(f.button);
    double x = right - kDeleteSide;
    const QRectF deleteRect(x, y + (kButtonHeight - kDeleteSide) / 2, kDeleteSide, kDeleteSide);
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const double w = std::max(kButtonMinWidth, std::ceil(kButtonPad * 2 + kButtonIcon + kButtonIconGap +
                                                             buttonMetrics.horizontalAdvance(it->second)));
        x -= kButtonGap + w;
        l.buttons.prepend({it->first, it->second, QRectF(x, y, w, kButtonHeight)});
    }
    l.buttons.append({MessageAction::Delete, QString(), deleteRect});
    l.deliveryIdText = u"delivery_id=%1"_s.arg(message.deliveryId());
    l.deliveryIdRect = QRectF(left, y, std::max(0.0, x - kButtonGap - left), kButtonHeight);
    y += kButtonHeight + kSpacing;

    // The status detail.
    if (!message.statusDetail().isEmpty()) {
        l.detailBold = l.failed;
        const QFont& font = l.detailBold ? f.detailBold : f.detail;
        l.detail = ui::shapeText(message.statusDetail(), font, static_cast<int>(inner), 0);
        const double h = std::max<qsizetype>(1, l.detail.lines.size()) * lineHeight(font);
        l.detailRect = QRectF(left, y, inner, h);
        y += h + kSpacing;
    }

    if (l.file) {
        // The file: a badge, its name and its size; the body under it.
        l.badgeRect = QRectF(left, y, kBadgeSide, kBadgeSide);
        double nameRight = right;
        if (message.fileSize() > 0) {
            l.fileSizeText = formatFileSize(message.fileSize());
            const double w = std::ceil(QFontMetricsF(f.fileSize).horizontalAdvance(l.fileSizeText));
            l.fileSizeRect = QRectF(right - w, y, w, kBadgeSide);
            nameRight = l.fileSizeRect.left() - 8;
        }
        l.fileNameText = boundedText(message.fileName());
        l.fileNameRect = QRectF(l.badgeRect.right() + 8, y,
                                std::max(0.0, nameRight - l.badgeRect.right() - 8), kBadgeSide);
        y += kBadgeSide + kSpacing;
        if (detail::showsBodyUnderFile(message)) {
            l.body =
                ui::shapeText(message.body(), f.fileBody, static_cast<int>(inner), 3, message.textLength());
            const double h = std::max<qsizetype>(1, l.body.lines.size()) * lineHeight(f.fileBody);
            l.bodyRect = QRectF(left, y, inner, h);
            y += h + kSpacing;
        }
    } else {
        // The body in its tinted box.
        l.body = ui::shapeText(message.body(), f.body, static_cast<int>(inner - 2 * kBoxPadX), 6,
                               message.textLength());
        const double h = std::max<qsizetype>(1, l.body.lines.size()) * lineHeight(f.body);
        l.bodyBoxRect = QRectF(left, y, inner, h + 2 * kBoxPadY);
        l.bodyRect = QRectF(left + kBoxPadX, y + kBoxPadY, inner - 2 * kBoxPadX, h);
        y += l.bodyBoxRect.height() + kSpacing;
    }
    l.height = static_cast<int>(std::ceil(y - kSpacing + kPadBottom));
    return l;
}

// ---- Delegate ----

MessageCardDelegate::MessageCardDelegate(MessageCardView* view) : QStyledItemDelegate(view), _view(view) {}

void MessageCardDelegate::setCopiedId(qint64 id) {
    _copiedId = id;
}

int MessageCardDelegate::_cardWidth() const {
    return std::max(120, _view->cardWidth());
}

void MessageCardDelegate::clearCache() {
    _cards.clear();
    _pictured.clear();
    _pictureBytes = 0;
}

void MessageCardDelegate::_keepPicture(qint64 id) const {
    // The pictures of the cards drawn last are kept, up to a budget: the cards on screen and some
    // around them. A card whose picture went is painted again when it comes into view.
    _pictured.removeOne(id);
    _pictured.append(id);
    while (_pictureBytes > kPictureBudget && _pictured.size() > 1) {
        const qint64 oldest = _pictured.takeFirst();
        auto it = _cards.find(oldest);
        if (it != _cards.end()) {
            _pictureBytes -= pictureBytes(it->picture);
            it->picture = QPixmap();
        }
    }
}

MessageCardDelegate::Card& MessageCardDelegate::_card(const MessageEntry& message) const {
    const bool copied = _copiedId != 0 && message.id() == _copiedId;
    const int width = _cardWidth();
    auto it = _cards.find(message.id());
    if (it != _cards.end() && it->copied == copied && it->layout.width == width && it->message == message) {
        return *it;
    }
    if (it == _cards.end() && _cards.size() >= 256) {
        // A page holds 20 cards: the cards laid out but not drawn lately (no picture kept) belong to
        // pages left long ago or to messages gone.
        _cards.removeIf([](const QHash<qint64, Card>::iterator& c) { return c->picture.isNull(); });
    }
    ++_layoutsMade;
    Card& card = _cards[message.id()];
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
    return QSize(l.width, l.height).grownBy(ui::CardListView::kCardBand);
}

void MessageCardDelegate::_paintCard(QPainter* painter, const Card& card, MessageAction hovered,
                                     bool pressed) const {
    const MessageCardLayout& l = card.layout;
    const MessageEntry& m = card.message;
    const TidewickTokens t = TidewickTokens::of(_view);
    const Fonts& f = fonts();
    painter->setRenderHint(QPainter::Antialiasing);

    // The card: the surface, tinted and outlined in the status colour.
    const QColor color = messageStatusTone(m.status()).resolve(t);
    const QRectF box = QRectF(0, 0, l.width, l.height).adjusted(0.5, 0.5, -0.5, -0.5);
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
            const QRectF icon(b.rect.center().x() - kDeleteIcon / 2, b.rect.center().y() - kDeleteIcon / 2,
                              kDeleteIcon, kDeleteIcon);
            ui::icon(ui::Icon::Delete, t.textSecondary, static_cast<int>(kDeleteIcon))
                .paint(painter, icon.toRect());
            continue;
        }
        const QFontMetricsF metrics(f.button);
        const double contentWidth = kButtonIcon + kButtonIconGap + metrics.horizontalAdvance(b.label);
        const double left = b.rect.center().x() - contentWidth / 2;
        const QRect icon(static_cast<int>(std::round(left)),
                         static_cast<int>(std::round(b.rect.center().y() - kButtonIcon / 2)),
                         static_cast<int>(kButtonIcon), static_cast<int>(kButtonIcon));
        QIcon glyph;
        switch (b.action) {
        case MessageAction::CopyBody:
            glyph = ui::icon(card.copied ? ui::Icon::Check : ui::Icon::Copy, t.accent,
                             static_cast<int>(kButtonIcon));
            break;
        case MessageAction::Open:
            glyph = ui::icon(ui::Icon::OpenInNew, t.accent, static_cast<int>(kButtonIcon));
            break;
        default:
            glyph = ui::icon(ui::Icon::Link, t.accent, static_cast<int>(kButtonIcon));
            break;
        }
        glyph.paint(painter, icon);
        painter->setFont(f.button);
        painter->setPen(t.accent);
        painter->drawText(QRectF(left + kButtonIcon + kButtonIconGap, b.rect.top(),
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
    const bool hovered = _view->hoveredAction() != 0 && _view->hoveredIndex() == index;
    painter->save();
    if (hovered) {
        // A soft accent shadow in the space around the card, and the card painted with its hover marks.
        const QColor accent = TidewickTokens::of(_view).accent;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            QColor c = accent;
            c.setAlphaF(0.05f);
            painter->setBrush(c);
            const QRectF around = QRectF(target).adjusted(-i * 0.5, -i * 0.5 + 1, i * 0.5, i + 1.0);
            painter->drawRoundedRect(around, 12 + i * 0.5, 12 + i * 0.5);
        }
        painter->translate(target.topLeft());
        _paintCard(painter, card, static_cast<MessageAction>(_view->hoveredAction()),
                   _view->pressedOnHover());
    } else {
        const qreal ratio = _view->devicePixelRatioF();
        if (card.picture.isNull() || card.picture.devicePixelRatio() != ratio) {
            QPixmap picture(QSize(card.layout.width, card.layout.height) * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter into(&picture);
            _paintCard(&into, card, MessageAction::None, false);
            into.end();
            _pictureBytes += pictureBytes(picture) - pictureBytes(card.picture);
            card.picture = picture;
        }
        painter->drawPixmap(target.topLeft(), card.picture);
        _keepPicture(message.id());
    }
    painter->restore();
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
        const QPointF at = event->pos() - ui::CardListView::cardRect(option.rect).topLeft();
        if (l.actionAt(at) == MessageAction::Delete) {
            QToolTip::showText(event->globalPos(), kDeleteTip, view);
            return true;
        }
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
    return b ? b->rect.toRect().translated(card.topLeft()) : QRect();
}

int MessageCardView::actionAt(const QModelIndex& index, QPoint pointInRow) const {
    const QPoint inCard = pointInRow - QPoint(kCardBand.left(), kCardBand.top());
    return static_cast<int>(
        _delegate->layoutFor(index.data(kEntryRole).value<MessageEntry>()).actionAt(inCard));
}

void MessageCardView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const MessageEntry message = current.data(kEntryRole).value<MessageEntry>();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit actionTriggered(MessageAction::Detail, message);
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            emit actionTriggered(MessageAction::Delete, message);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

} // namespace tidewick::panes
