/*
 * Shows one page of the controller's run log as rows, with level filters, a pager and a button
 * that clears the log. The pane holds no log state of its own: clicks call the controller, and the
 * controller's listener runs _render, which reads counts, filter, page and entries back. Rows of
 * unchanged entries are kept from one render to the next. A LogRow paints its text itself and
 * derives its height from the width it gets, and clearing waits in a coroutine for the user's
 * answer.
 */
#include "pages/home_shell_parts/logs_pane.h"

#include "api/detached.h"
#include "api/tidewick_api.h"
#include "pages/home_shell_parts/pane_icons.h"
#include "pages/home_shell_parts/pane_widgets.h"
#include "pages/home_shell_parts/row_reconcile.h"
#include "theme/tidewick_theme.h"
#include "util/formatters.h"
#include "widgets/empty_state.h"
#include "widgets/filter_segments.h"
#include "widgets/hoverable.h"
#include "widgets/pager.h"
#include "widgets/tw_controls.h"
#include "widgets/ui_seams.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tidewick::detail {

using namespace Qt::StringLiterals;

namespace {

// The order of the filter segments. "all" is no level but the filter's value for showing
// everything, and the code below tests for it by this spelling.
const QStringList kLevelFilters = {u"all"_s, u"info"_s, u"warn"_s, u"error"_s, u"debug"_s};
constexpr QRgb kEmptyColor = 0xFF7C3AED;

// Gives either a theme token, which is looked up when the colour is resolved, or a fixed colour
// that is the same in every theme. "info", "all" and an unknown level fall through to the accent.
ToneColor levelTone(const QString& level) {
    if (level == u"error") {
        return ToneColor::Token::Danger;
    }
    if (level == u"warn") {
        return QRgb(0xFFD97706);
    }
    if (level == u"debug") {
        return QRgb(0xFF0891B2);
    }
    return ToneColor::Token::Accent;
}

} // namespace

QColor logFilterColor(const QString& level, const TidewickTokens& tokens) {
    return levelTone(level).resolve(tokens);
}

QString logFilterLabel(const QString& level, qint64 count) {
    return level == u"all" ? u"全部 %1"_s.arg(count) : u"%1 %2"_s.arg(logLevelLabel(level)).arg(count);
}

// ---- LogRow ----

namespace {
// Across the row: 12 px, time, 8, level, 8, message, 8, the 28 px button, 6. _messageWidth,
// minimumSizeHint, the rectangles and resizeEvent all rest on this sequence and must change
// together.
constexpr int kPadLeft = 12;
constexpr int kPadRight = 6;
constexpr int kPadY = 8;
constexpr int kGap = 8;
constexpr int kButton = 28;

// The fonts are made on first use and not at program start, because a QFont needs the application
// object to exist. Later calls share the same font, so measuring and painting agree.
const QFont& timeFont() {
    static const QFont font = paneFont(12);
    return font;
}
const QFont& levelFont() {
    static const QFont font = paneFont(13, QFont::Bold);
    return font;
}
const QFont& messageFont() {
    static const QFont font = paneFont(13.5);
    return font;
}
int lineHeight(const QFont& font) {
    // Rounded up, so that a fractional line spacing cannot make a row too short for its text: 17.2
    // counts as 18.
    return static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing()));
}
// The smaller time text sits 2 px lower, so that it lines up with the level and message beside it.
constexpr int kTimeInset = 2;
} // namespace

LogRow::LogRow(const LogEntry& entry, QWidget* parent)
    : QWidget(parent), _entry(entry), _timeText(formatDateTime(entry.timestamp())),
      _levelText(logLevelLabel(entry.level())) {
    setObjectName(u"logRow"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped messages would be cut
    // off at the height of the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _delete = new QToolButton(this);
    _delete->setObjectName(u"logDelete"_s);
    setTwButtonStyle(_delete, TwButtonStyle::Icon);
    _delete->setToolTip(u"删除"_s);
    setThemedIcon(_delete, PaneIcon::Delete, ToneColor::Token::TextSecondary, 16);
    _delete->setIconSize(QSize(16, 16));
    _delete->setFixedSize(kButton, kButton);
    _delete->setCursor(Qt::PointingHandCursor);
    // The row only passes the wish on; the pane knows the entry's id and does the deleting.
    connect(_delete, &QToolButton::clicked, this, &LogRow::deleteRequested);
}

QColor LogRow::levelColor() const {
    return levelTone(_entry.level()).resolve(this);
}

int LogRow::_messageWidth(int width) const {
    // The fixed parts apart from time and level take 70 px, so a row of 600 leaves 530 less those
    // two columns. The lower bound of 1 covers a row that is still too narrow, where the result
    // would be negative.
    return std::max(1,
                    width - kPadLeft - kTimeWidth - kGap - kLevelWidth - kGap - kGap - kButton - kPadRight);
}

// Shapes the message again only when its width changes, since layout and painting ask for it
// repeatedly. One width is kept at a time, so a call with another width overwrites the text behind
// a reference returned earlier.
const ShapedText& LogRow::_messageShape(int width) const {
    const int w = _messageWidth(width);
    if (_message.width != w) {
        _message = shapeText(_entry.message(), messageFont(), w, 0);
    }
    return _message;
}

// The column's width is fixed, so the time is shaped once in the life of the row.
const ShapedText& LogRow::_timeShape() const {
    if (_time.width != kTimeWidth) {
        _time = shapeText(_timeText, timeFont(), kTimeWidth, 2);
    }
    return _time;
}

int LogRow::heightForWidth(int width) const {
    // An empty message still counts as one line. The tallest of the columns and the button
    // decides: the button alone gives 8 + 28 + 8 = 44 px, and a message of three 20 px lines gives
    // 76 if the time is no taller.
    const int message = static_cast<int>(std::max<qsizetype>(1, _messageShape(width).lines.size())) *
                        lineHeight(messageFont());
    const int time = kTimeInset + static_cast<int>(std::max<qsizetype>(1, _timeShape().lines.size())) *
                                      lineHeight(timeFont());
    return kPadY * 2 + std::max({message, time, lineHeight(levelFont()), kButton});
}

QSize LogRow::sizeHint() const {
    // 600 is just a nominal width; the real height comes from heightForWidth once the layout knows
    // the width.
    return {600, heightForWidth(600)};
}

QSize LogRow::minimumSizeHint() const {
    // The same sum as in _messageWidth, with 40 px left for the message.
    const int width = kPadLeft + kTimeWidth + kGap + kLevelWidth + kGap + 40 + kGap + kButton + kPadRight;
    return {width, heightForWidth(width)};
}

QRect LogRow::timeRect() const {
    // The inset is taken off the height as well, so the time's rectangle ends at the same bottom
    // edge as the others.
    return {kPadLeft, kPadY + kTimeInset, kTimeWidth, height() - 2 * kPadY - kTimeInset};
}

QRect LogRow::levelRect() const {
    return {kPadLeft + kTimeWidth + kGap, kPadY, kLevelWidth, height() - 2 * kPadY};
}

QRect LogRow::messageRect() const {
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added before the gap.
    return {levelRect().right() + 1 + kGap, kPadY, _messageWidth(width()), height() - 2 * kPadY};
}

QStringList LogRow::messageLines() const {
    return _messageShape(width()).lines;
}

void LogRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The row has no layout, so the button is placed by hand at the right edge. It stays beside
    // the first line however tall the row grows.
    _delete->move(width() - kPadRight - kButton, kPadY - 2);
}

void LogRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the button's icon needs refreshing; the row's own colours are looked up in paintEvent.
    if (isThemeChange(event)) {
        refreshThemedIcons(this);
    }
}

void LogRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const QColor color = levelTone(_entry.level()).resolve(t);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    // The theme's surface goes down first and the level's faint tint on top of it, so the tint
    // mixes with the surface and not with whatever lies behind the row.
    painter.setBrush(t.surface);
    painter.drawRoundedRect(box, 12, 12);
    painter.setBrush(withOpacity(color, 0.05));
    painter.setPen(QPen(withOpacity(color, 0.30), 1.0));
    painter.drawRoundedRect(box, 12, 12);

    painter.setPen(t.textSecondary);
    drawShapedText(&painter, _timeShape(), timeFont(), timeRect().topLeft());
    painter.setPen(color);
    drawShapedText(&painter, shapeText(_levelText, levelFont(), kLevelWidth, 1), levelFont(),
                   levelRect().topLeft());
    painter.setPen(t.textPrimary);
    drawShapedText(&painter, _messageShape(width()), messageFont(), messageRect().topLeft());
}

// ---- LogsPane ----

LogsPane::LogsPane(ReceiverController& controller, UiSeams& seams, QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams) {
    setObjectName(u"logsPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto* headerCard = paneCard(this);
    headerCard->setObjectName(u"logHeaderCard"_s);
    auto* headerColumn = new QVBoxLayout(headerCard);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    _header = paneLabel(QString(), 13.5, 500, QString(), headerCard);
    _header->setObjectName(u"logHeader"_s);
    _header->setWordWrap(true);
    top->addWidget(_header, 1);
    _clear = new QPushButton(u"清除日志"_s, headerCard);
    _clear->setObjectName(u"logClear"_s);
    setTwButtonStyle(_clear, TwButtonStyle::CompactOutlined);
    setThemedIcon(_clear, PaneIcon::Sweep, ToneColor::Token::TextPrimary, 16);
    _clear->setCursor(Qt::PointingHandCursor);
    // The click handler returns while the question is still open; the coroutine goes on by itself.
    connect(_clear, &QPushButton::clicked, this, [this] { startDetached(_confirmClearLogs()); });
    top->addWidget(_clear, 0, Qt::AlignTop);
    headerColumn->addLayout(top);
    _filters = new widgets::FilterSegments(
        kLevelFilters, controller.logLevelFilter(),
        [this](const QString& v) { return logFilterLabel(v, _filterCounts.value(v)); },
        [this](const QString& v) { return logFilterColor(v, TidewickTokens::of(this)); },
        [this](const QString& v) { _controller.setLogLevelFilter(v); }, headerCard);
    _filters->setObjectName(u"logFilters"_s);
    headerColumn->addWidget(_filters);
    outer->addWidget(headerCard);

    auto* listCard = paneCard(this);
    listCard->setObjectName(u"logListCard"_s);
    auto* listColumn = new QVBoxLayout(listCard);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(10);
    _scroll = new QScrollArea(listCard);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _listContent = new QWidget(_scroll);
    _listColumn = new QVBoxLayout(_listContent);
    _listColumn->setContentsMargins(2, 2, 8, 8);
    _listColumn->setSpacing(8);
    // The stretch takes up the spare height, so a few rows do not spread over the whole list.
    _listColumn->addStretch(1);
    _scroll->setWidget(_listContent);
    listColumn->addWidget(_scroll, 1);
    _pager = new widgets::Pager(listCard);
    _pager->setObjectName(u"logPager"_s);
    connect(_pager, &widgets::Pager::previousRequested, this, [this] { _controller.prevLogPage(); });
    connect(_pager, &widgets::Pager::nextRequested, this, [this] { _controller.nextLogPage(); });
    listColumn->addWidget(_pager);
    outer->addWidget(listCard, 1);

    // This comes last because _render uses the header, the filters, the list and the pager. The
    // direct call fills the pane at once, without waiting for a change in the controller.
    _listener = controller.addListener([this] { _render(); });
    _render();
}

void LogsPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the clear button's icon is renewed here; the rows handle the theme change themselves.
    if (isThemeChange(event)) {
        setThemedIcon(_clear, PaneIcon::Sweep, ToneColor::Token::TextPrimary, 16);
    }
}

LogsPane::~LogsPane() {
    // The listener holds a bare this, so it must go before the pane does. The controller has to
    // outlive the pane.
    _controller.removeListener(_listener);
}

QString LogsPane::headerText() const {
    return _header->text();
}

QList<LogRow*> LogsPane::rows() const {
    QList<LogRow*> result;
    for (const Row& row : _rows) {
        result.append(row.row);
    }
    return result;
}

QList<widgets::Hoverable*> LogsPane::rowItems() const {
    QList<widgets::Hoverable*> result;
    for (const Row& row : _rows) {
        result.append(row.item);
    }
    return result;
}

void LogsPane::_render() {
    const ReceiverController& c = _controller;
    const qint64 all = c.logs().size();
    const qint64 total = c.logTotalItems();
    const qint64 page = c.logPage();
    setTextIfChanged(_header, u"当前累计日志 %1 条，筛选后 %2 条 · 当前页范围 %3"_s.arg(all).arg(total).arg(
                                  pageRangeLabel(page, ReceiverController::logPageSize, total)));
    // Depends on the whole log and not on the filtered part, because clearing removes the hidden
    // lines too.
    _clear->setEnabled(all > 0);

    // A level missing from the summary gets no entry and reads as 0 in its label. The comparison
    // below saves repainting the segments when a render brings no new counts.
    QHash<QString, qint64> counts;
    counts.insert(u"all"_s, all);
    for (const LogLevelCount& l : c.logSummary()) {
        counts.insert(l.level, l.count);
    }
    if (counts != _filterCounts) {
        _filterCounts = counts;
        for (int i = 0; i < _filters->count(); ++i) {
            _filters->segment(i)->update();
        }
    }
    _filters->setSelectedValue(c.logLevelFilter());
    _renderList(c.pagedLogs());
    _pager->setPage(page, c.logTotalPages());
}

LogsPane::Row LogsPane::_buildRow(const LogEntry& entry) {
    ++_rowsBuilt;
    auto* row = new LogRow(entry, _listContent);
    auto* item = new widgets::Hoverable(row, 12, false, _listContent);
    item->setObjectName(u"logItem"_s);
    // The id is copied because entry is a reference that need not live as long as the row.
    // Deleting by id also stays right when new lines have moved this one to another position.
    const qint64 id = entry.id();
    connect(row, &LogRow::deleteRequested, this, [this, id] { _controller.deleteLog(id); });
    // The row keeps its own copy of the entry, which the next _renderList hands to reconcileRows
    // for this row.
    return Row{entry, item, row};
}

void LogsPane::_renderList(const QList<LogEntry>& paged) {
    // Keep the row of every line still shown unchanged; build rows only for new lines.
    _rows = reconcileRows(
        _listColumn, _rows, paged, [](const Row& r) -> const LogEntry& { return r.entry; },
        [this](const LogEntry& entry) { return _buildRow(entry); });

    const bool empty = paged.isEmpty();
    const bool forAll = _controller.logLevelFilter() == u"all";
    // The placeholder is built when first needed and again when its text no longer fits, for
    // example when the empty log was shown for "all" and the user then picks "error". Otherwise
    // the old one is hidden and shown again.
    if (empty && (!_empty || forAll != _emptyForAll)) {
        if (_empty) {
            // Taken out of the layout at once, as deleteLater destroys the widget only when
            // control is back in the event loop.
            _listColumn->removeWidget(_empty);
            _empty->deleteLater();
        }
        _empty = forAll ? new widgets::EmptyState(TwIcon::List, u"当前还没有日志"_s,
                                                  u"完成绑定并开始连接后，这里会持续追加运行记录。"_s,
                                                  QColor(kEmptyColor), _listContent)
                        : new widgets::EmptyState(TwIcon::FilterOff, u"没有该级别的日志"_s,
                                                  u"可以切换到「全部」或其他级别继续查看。"_s,
                                                  QColor(kEmptyColor), _listContent);
        _empty->setObjectName(u"logEmptyState"_s);
        _emptyForAll = forAll;
        // The stretch of 100 against the 1 of the spacer gives the placeholder nearly all of the
        // free height.
        _listColumn->insertWidget(0, _empty, 100);
    }
    if (_empty) {
        _empty->setVisible(empty);
    }
    _emptyShown = empty;
}

QCoro::Task<void> LogsPane::_confirmClearLogs() {
    // The pane can be destroyed while the question is open. The guarded pointer lives in the
    // coroutine and turns null then, so it must be tested after the wait and before any member is
    // used.
    QPointer<LogsPane> self(this);
    auto asked = _seams.confirm(this, ConfirmRequest{
                                          .title = u"清除日志"_s,
                                          .text = u"确定清除本机全部运行日志吗？此操作不可恢复。"_s,
                                          .cancelLabel = u"取消"_s,
                                          .confirmLabel = u"清除"_s,
                                          .destructive = true,
                                      });
    const bool yes = co_await std::move(asked);
    if (!self || !yes) {
        co_return;
    }
    _controller.clearLogs();
}

} // namespace tidewick::detail
