#pragma once

// The layout of one message card of the messages pane: where the time, the status chip, the
// delivery id, the actions, the status detail and the body (or the file's badge, name and size)
// go at a width, with the texts they show. The delegate (message_cards) paints it.

#include "core/models.h"
#include "ui/kit/chip.h"
#include "ui/kit/wrapped_text.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

namespace tidewick::panes {

enum class MessageAction { None, Detail, CopyBody, Open, CopyLink, Delete };

struct MessageCardLayout {
    struct Button {
        MessageAction action = MessageAction::None;
        QString label; // empty for the delete button, which shows only its icon
        QRectF rect;
    };
    int width = 0;
    int height = 0;
    QRectF timeRect;
    QString timeText;
    QRectF chipRect;
    QString chipText;
    ui::Chip::Mark chipMark = ui::Chip::Mark::Dot;
    QRectF deliveryIdRect;
    QString deliveryIdText;
    QList<Button> buttons;
    QRectF detailRect;
    ui::ShapedText detail;
    bool detailBold = false;
    bool failed = false;
    bool file = false;
    QRectF badgeRect;
    QRectF fileNameRect;
    QString fileNameText;
    QRectF fileSizeRect;
    QString fileSizeText;
    QRectF bodyBoxRect; // the tinted box of a text message
    QRectF bodyRect;
    ui::ShapedText body; // no lines: no body shown

    // The action under a point of the card (Detail anywhere else on the card).
    MessageAction actionAt(QPointF point) const;
    const Button* button(MessageAction action) const;
};

// The card of a message at a width (the card's own width, without the space around it).
MessageCardLayout layoutMessageCard(const MessageEntry& message, bool copied, int width);

// The fonts of a card and the sizes its painting shares with its layout.
struct MessageCardFonts {
    QFont time;
    QFont chip;
    QFont deliveryId;
    QFont button;
    QFont detail;
    QFont detailBold;
    QFont fileName;
    QFont fileSize;
    QFont fileBody;
    QFont body;
};
const MessageCardFonts& messageCardFonts();
inline constexpr double kCardButtonIcon = 16;
inline constexpr double kCardButtonIconGap = 6;
inline constexpr double kCardDeleteIcon = 18;

} // namespace tidewick::panes
