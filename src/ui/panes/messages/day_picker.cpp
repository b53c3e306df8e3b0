/*
 * Shows the days that have messages as a column of hand-painted tiles, each with its label on the
 * left and a count chip on the right. State goes in only through DayPicker::setDays, which makes
 * new tiles when the list of days differs and otherwise pushes counts and selection into the tiles
 * already there. A click goes the other way: the tile emits its own day and the picker passes it
 * on as daySelected. The click marks nothing by itself, so the accent moves only when setDays is
 * called with the new selection.
 */
#include "ui/panes/messages/day_picker.h"

#include "ui/panes/messages/messages_pane.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/external_url.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/tone_color.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/message_detail_page.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// ---- DayTile ----

DayTile::DayTile(const QString& day, QWidget* parent)
    : QWidget(parent), _day(day), _label(formatMessageDayLabel(day)) {
    setObjectName(u"dayTile"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The fixed height keeps a tile at the 44 pixels of sizeHint; spare room in the column goes to
    // the stretch below the tiles.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label is painted rather than held by a child widget, so a screen reader learns it from
    // here.
    setAccessibleName(_label);
}

void DayTile::setState(qint64 count, bool selected) {
    // setDays calls this for every tile on each refresh, so an unchanged tile must not cost a
    // repaint.
    if (count == _count && selected == _selected) {
        return;
    }
    _count = count;
    _selected = selected;
    update();
}

QString DayTile::countText() const {
    return u"%1 条"_s.arg(_count);
}

QSize DayTile::sizeHint() const {
    return {220, 44};
}

void DayTile::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is checked: dragging off the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked(_day);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DayTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void DayTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void DayTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const double border = _selected ? 2.0 : 1.0;
    // Pulls the box in by half the pen, because a stroke is centred on its outline. With the 2
    // pixel border each side moves in by 1, and the whole stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const QColor fill = _selected  ? withOpacity(t.accent, 0.10)
                        : _hovered ? withOpacity(t.textPrimary, 0.04)
                                   : t.background;
    painter.setBrush(fill);
    painter.setPen(QPen(_selected ? t.accent : t.border, border));
    painter.drawRoundedRect(box, radius::control, radius::control);

    const QFont chipFont = ui::paneFont(FontSize::Caption, QFont::DemiBold);
    const QString chip = countText();
    const QFontMetricsF chipMetrics(chipFont);
    const double chipWidth = chipMetrics.horizontalAdvance(chip) + 16;
    const double chipHeight = chipMetrics.height() + 4;
    const QRectF chipBox(box.right() - 10 - chipWidth, box.center().y() - chipHeight / 2, chipWidth,
                         chipHeight);
    const QColor chipColor = _selected ? t.accent : t.textSecondary;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(chipColor, _selected ? 0.16 : 0.12));
    painter.drawRoundedRect(chipBox, chipHeight / 2, chipHeight / 2);
    painter.setPen(chipColor);
    painter.setFont(chipFont);
    painter.drawText(chipBox, Qt::AlignCenter, chip);

    const QFont font = ui::paneFont(FontSize::Body, _selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(_selected ? t.accent : t.textPrimary);
    // The text starts 12 in from the box and ends 8 before the chip, hence the 20. With the box at
    // 0.5 and the chip at 159.5 the width is 139, so the text ends at 151.5.
    const QRectF textBox(box.left() + 12, box.top(), chipBox.left() - box.left() - 20, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(_label, Qt::ElideRight, textBox.width()));
}

// ---- DayPicker ----

DayPicker::DayPicker(QWidget* parent) : QWidget(parent) {
    setObjectName(u"dayPicker"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 8, 14);
    outer->setSpacing(10);
    outer->addWidget(ui::paneLabel(u"按天查看"_s, text::sectionTitle, this));
    _noDays = ui::paneLabel(u"暂无消息日期"_s, text::secondary, this);
    _noDays->setObjectName(u"dayPickerEmpty"_s);
    _noDays->setAlignment(Qt::AlignCenter);
    outer->addWidget(_noDays, 1);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus); // the days are the Tab stops
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(_scroll);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 6, 0);
    _column->setSpacing(8);
    // The stretch stays the last item, since setDays inserts the tiles in front of it; this packs
    // them at the top.
    _column->addStretch(1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll, 1);
    setDays({}, {}, QString());
}

bool DayPicker::showsNoDays() const {
    // Asks for the explicit hidden flag, not isVisible(), which would be false for as long as the
    // picker itself is not on screen.
    return !_noDays->isHidden();
}

void DayPicker::setDays(const QStringList& days, const QList<qint64>& counts, const QString& selected) {
    if (days != _days || _tiles.size() != days.size()) {
        for (DayTile* tile : std::as_const(_tiles)) {
            _column->removeWidget(tile);
            tile->hide();
            // Deletion waits for the event loop because setDays may run from a tile's own clicked
            // signal. The tile is hidden first so that it does not linger on screen until then.
            tile->deleteLater();
        }
        _tiles.clear();
        _days = days;
        QWidget* content = _scroll->widget();
        for (qsizetype i = 0; i < days.size(); ++i) {
            auto* tile = new DayTile(days.at(i), content);
            connect(tile, &DayTile::clicked, this, &DayPicker::daySelected);
            _column->insertWidget(static_cast<int>(i), tile);
            _tiles.append(tile);
        }
    }
    for (qsizetype i = 0; i < _tiles.size(); ++i) {
        // value(i) gives 0 when counts is shorter than days. A selected string that equals no day
        // leaves all tiles unselected.
        _tiles[i]->setState(counts.value(i), _tiles[i]->day() == selected);
    }
    _noDays->setVisible(days.isEmpty());
    _scroll->setVisible(!days.isEmpty());
}

} // namespace tidewick::panes
