#include "ui/panes/logs/log_rows.h"

#include "core/util/formatters.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/shell/entry_lists.h"
#include "ui/theme/tidewick_theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using detail::kEntryRole;

ui::ToneColor logLevelTone(const QString& level) {
    switch (logLevelOf(level).value_or(LogLevel::Info)) {
    case LogLevel::Error:
        return ui::ToneColor::Token::Danger;
    case LogLevel::Warn:
        return ThemeTone::Warning;
    case LogLevel::Debug:
        return ThemeTone::Info;
    case LogLevel::Info:
        break;
    }
    return ui::ToneColor::Token::Accent;
}

namespace {

constexpr int kPadLeft = 12;
constexpr int kPadRight = 6;
constexpr int kPadY = 8;
constexpr int kGap = 8;
constexpr int kButton = 28;
constexpr int kDeleteIcon = 16;
// The smaller time text sits 2 px lower, so that it lines up with the level and message beside it.
constexpr int kTimeInset = 2;
constexpr int kDeleteAction = 1;
// The rest of a row: it only shows the pointer is over it.
constexpr int kRowAction = -1;

const QFont& timeFont() {
    static const QFont font = ui::paneFont(FontSize::Caption);
    return font;
}
const QFont& levelFont() {
    static const QFont font = ui::paneFont(FontSize::Small, QFont::Bold);
    return font;
}
const QFont& messageFont() {
    static const QFont font = ui::paneFont(FontSize::Label);
    return font;
}
int lineHeight(const QFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing()));
}

} // namespace

LogRowLayout layoutLogRow(const LogEntry& entry, int width) {
    LogRowLayout l;
    l.width = width;
    l.timeText = formatDateTime(entry.timestamp());
    l.levelText = logLevelLabel(entry.level());
    const int messageWidth = std::max(1, width - kPadLeft - LogRowLayout::kTimeWidth - kGap -
                                             LogRowLayout::kLevelWidth - kGap - kGap - kButton - kPadRight);
    l.time = ui::shapeText(l.timeText, timeFont(), LogRowLayout::kTimeWidth, 2);
    l.message = ui::shapeText(entry.message(), messageFont(), messageWidth, 0);
    const int messageHeight =
        static_cast<int>(std::max<qsizetype>(1, l.message.lines.size())) * lineHeight(messageFont());
    const int timeHeight =
        kTimeInset + static_cast<int>(std::max<qsizetype>(1, l.time.lines.size())) * lineHeight(timeFont());
    l.height = kPadY * 2 + std::max({messageHeight, timeHeight, lineHeight(levelFont()), kButton});
    l.timeRect =
        QRect(kPadLeft, kPadY + kTimeInset, LogRowLayout::kTimeWidth, l.height - 2 * kPadY - kTimeInset);
    l.levelRect = QRect(kPadLeft + LogRowLayout::kTimeWidth + kGap, kPadY, LogRowLayout::kLevelWidth,
                        l.height - 2 * kPadY);
    l.messageRect = QRect(l.levelRect.right() + 1 + kGap, kPadY, messageWidth, l.height - 2 * kPadY);
    l.deleteRect = QRect(width - kPadRight - kButton, kPadY - 2, kButton, kButton);
    return l;
}

// ---- Delegate ----

LogRowDelegate::LogRowDelegate(LogRowView* view) : QStyledItemDelegate(view), _view(view) {}

const LogRowLayout& LogRowDelegate::layoutFor(const LogEntry& entry) const {
    const int width = std::max(200, _view->cardWidth());
    auto it = _rows.find(entry.id());
    if (it != _rows.end() && it->layout.width == width && it->entry == entry) {
        return it->layout;
    }
    if (it == _rows.end() && _rows.size() >= 1024) {
        _rows.clear();
    }
    ++_layoutsMade;
    Row& row = _rows[entry.id()];
    row = Row{entry, layoutLogRow(entry, width)};
    return row.layout;
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const LogRowLayout& l = layoutFor(index.data(kEntryRole).value<LogEntry>());
    return QSize(l.width, l.height).grownBy(ui::CardListView::kCardBand);
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const LogEntry entry = index.data(kEntryRole).value<LogEntry>();
    const LogRowLayout& l = layoutFor(entry);
    const TidewickTokens t = TidewickTokens::of(_view);
    const QColor color = logLevelTone(entry.level()).resolve(t);
    const QRect target = ui::CardListView::cardRect(option.rect);
    const bool hovered = _view->hoveredIndex() == index;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(target.topLeft());
    const QRectF box = QRectF(0, 0, l.width, l.height).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(t.surface);
    painter->drawRoundedRect(box, radius::card, radius::card);
    painter->setBrush(withOpacity(color, hovered ? 0.09 : 0.05));
    painter->setPen(QPen(withOpacity(color, hovered ? 0.45 : 0.30), 1.0));
    painter->drawRoundedRect(box, radius::card, radius::card);

    painter->setPen(t.textSecondary);
    ui::drawShapedText(painter, l.time, timeFont(), l.timeRect.topLeft());
    painter->setPen(color);
    ui::drawShapedText(painter, ui::shapeText(l.levelText, levelFont(), LogRowLayout::kLevelWidth, 1),
                       levelFont(), l.levelRect.topLeft());
    painter->setPen(t.textPrimary);
    ui::drawShapedText(painter, l.message, messageFont(), l.messageRect.topLeft());

    if (hovered && _view->hoveredAction() == kDeleteAction) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(t.textPrimary, _view->pressedOnHover() ? 0.12 : 0.06));
        painter->drawRoundedRect(QRectF(l.deleteRect), radius::input, radius::input);
    }
    const QRectF icon(l.deleteRect.center().x() + 0.5 - kDeleteIcon / 2.0,
                      l.deleteRect.center().y() + 0.5 - kDeleteIcon / 2.0, kDeleteIcon, kDeleteIcon);
    ui::paintIcon(painter, ui::Icon::Delete, icon, t.textSecondary);
    painter->restore();
}

bool LogRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const LogRowLayout& l = layoutFor(index.data(kEntryRole).value<LogEntry>());
        if (l.deleteRect.contains(event->pos() - ui::CardListView::cardRect(option.rect).topLeft())) {
            QToolTip::showText(event->globalPos(), u"删除"_s, view);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- View ----

LogRowView::LogRowView(QWidget* parent) : ui::CardListView(parent) {
    setObjectName(u"logList"_s);
    _delegate = new LogRowDelegate(this);
    setItemDelegate(_delegate);
    connect(this, &CardListView::actionActivated, this, [this](int action, const QModelIndex& index) {
        if (action == kDeleteAction) {
            emit deleteRequested(index.data(kEntryRole).value<LogEntry>());
        }
    });
}

LogEntry LogRowView::entryAt(int row) const {
    return model() ? model()->index(row, 0).data(kEntryRole).value<LogEntry>() : LogEntry();
}

QRect LogRowView::deleteRect(int row) const {
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid()) {
        return {};
    }
    return _delegate->layoutFor(entryAt(row)).deleteRect.translated(cardRect(visualRect(index)).topLeft());
}

int LogRowView::actionAt(const QModelIndex& index, QPoint pointInRow) const {
    const QPoint inRow = pointInRow - QPoint(kCardBand.left(), kCardBand.top());
    const LogRowLayout& l = _delegate->layoutFor(index.data(kEntryRole).value<LogEntry>());
    if (l.deleteRect.contains(inRow)) {
        return kDeleteAction;
    }
    return QRect(0, 0, l.width, l.height).contains(inRow) ? kRowAction : 0;
}

void LogRowView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && currentIndex().isValid()) {
        emit deleteRequested(currentIndex().data(kEntryRole).value<LogEntry>());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace tidewick::panes
