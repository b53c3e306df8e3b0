/*
 * Works out where the parts of a message card go and which texts they show, without painting
 * anything. layoutMessageCard runs from top to bottom with a cursor y: each block places its
 * rectangles, then moves y past its height and one spacing. The rectangles are relative to the
 * card's top left corner, so the same result serves for painting and, through actionAt, for
 * finding what lies under the pointer. Texts are measured with messageCardFonts, and the painting
 * has to use the same fonts for them to fit.
 */
#include "ui/panes/messages/message_card_layout.h"

#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "ui/kit/labels.h"
#include "ui/shell/message_detail_page.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

namespace {

constexpr double kPadLeft = 14;
constexpr double kPadTop = 12;
constexpr double kPadRight = 12;
constexpr double kPadBottom = 12;
constexpr double kSpacing = 6;
constexpr double kButtonHeight = 36;
constexpr double kButtonPad = 8;
constexpr double kButtonMinWidth = 64;
constexpr double kButtonGap = 2;
constexpr double kDeleteSide = 26;
constexpr double kBadgeSide = 28;
constexpr double kBoxPadX = 12;
constexpr double kBoxPadY = 10;

double lineHeight(const QFont& font) {
    // Rounded up so that a block of several lines gets whole pixels per line and is not reserved
    // too little height.
    return std::ceil(QFontMetricsF(font).lineSpacing());
}

} // namespace

const MessageCardFonts& messageCardFonts() {
    // Built on the first call and then shared by reference, so measuring and painting use the same
    // fonts.
    static const MessageCardFonts f{.time = ui::paneFont(FontSize::Caption),
                                    .chip = ui::paneFont(FontSize::Caption, QFont::DemiBold),
                                    .deliveryId = ui::paneFont(FontSize::Footnote),
                                    .button = ui::paneFont(FontSize::Body, QFont::DemiBold),
                                    .detail = ui::paneFont(FontSize::Small),
                                    .detailBold = ui::paneFont(FontSize::Small, QFont::Bold),
                                    .fileName = ui::paneFont(FontSize::Body, QFont::DemiBold),
                                    .fileSize = ui::paneFont(FontSize::Footnote),
                                    .fileBody = ui::paneFont(FontSize::Small),
                                    .body = ui::paneFont(FontSize::Body)};
    return f;
}

// ---- Layout ----

MessageAction MessageCardLayout::actionAt(QPointF point) const {
    // The buttons come first because they lie inside the card, where the test below would answer
    // Detail. The gaps between buttons do count as Detail; a point off the card gives None.
    for (const Button& b : buttons) {
        if (b.rect.contains(point)) {
            return b.action;
        }
    }
    return QRectF(0, 0, width, height).contains(point) ? MessageAction::Detail : MessageAction::None;
}

const MessageCardLayout::Button* MessageCardLayout::button(MessageAction action) const {
    // Gives null when the card has no such button, such as Open on a text message. The pointer
    // leads into this layout's list and lasts no longer than it.
    for (const Button& b : buttons) {
        if (b.action == action) {
            return &b;
        }
    }
    return nullptr;
}

MessageCardLayout layoutMessageCard(const MessageEntry& message, bool copied, int width) {
    const MessageCardFonts& f = messageCardFonts();
    MessageCardLayout l;
    l.width = width;
    // A status that is not recognised yields no value, which compares unequal to Failed, so such a
    // card gets the normal look.
    l.failed = messageStatusOf(message.status()) == MessageStatus::Failed;
    l.file = message.isFile();
    const double left = kPadLeft;
    // Keeps at least 40 pixels of content however narrow the card. At width 300 right is 288 and
    // inner 274; at width 50 right would be 38 and is raised to 54.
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
    // The taller of the two sets the row's height and the other is centred in it: with a chip of
    // 22 and a time of 16, the time starts 3 lower.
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
        // The label depends on copied, and so does the button's width, so a layout made for one
        // value cannot serve for the other.
        actions = {{MessageAction::CopyBody, copied ? u"已复制"_s : u"复制正文"_s}};
    }
    const QFontMetricsF buttonMetrics(f.button);
    double x = right - kDeleteSide;
    const QRectF deleteRect(x, y + (kButtonHeight - kDeleteSide) / 2, kDeleteSide, kDeleteSide);
    // Buttons are placed from the delete button leftwards, but prepended, so the list still reads
    // left to right. At width 300 the delete button starts at 262; a button 64 wide then spans 196
    // to 260, and the delivery id ends at 194.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const double w =
            std::max(kButtonMinWidth, std::ceil(kButtonPad * 2 + kCardButtonIcon + kCardButtonIconGap +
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
        // Room for one line is kept even if shaping returns no lines.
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
            // The name gives way to the size, ending 8 pixels before it. With a size of 0 no size
            // is shown and the name may run to the right edge.
            nameRight = l.fileSizeRect.left() - 8;
        }
        l.fileNameText = boundedText(message.fileName());
        l.fileNameRect = QRectF(l.badgeRect.right() + 8, y,
                                std::max(0.0, nameRight - l.badgeRect.right() - 8), kBadgeSide);
        y += kBadgeSide + kSpacing;
        // When this is false the body keeps no lines, which is how the painting knows to leave it
        // out.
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
    // Each block has added a spacing after itself, so the last one is swapped for the bottom
    // padding: y at 150 gives 150 - 6 + 12 = 156.
    l.height = static_cast<int>(std::ceil(y - kSpacing + kPadBottom));
    return l;
}

} // namespace tidewick::panes
