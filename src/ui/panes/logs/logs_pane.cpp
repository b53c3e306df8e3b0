/*
 * Shows the run log one page at a time, with a level filter, a pager and a button that clears the
 * log once the user confirms. Lines pass through a chain of models: log model, level filter, page
 * proxy, then the list view. The chosen level and page live in the shared view state, so the
 * filter and pager handlers change that state first and then call _render, which reads it together
 * with the log and sets header, segments, models and pager. Changes to the log reach _render
 * through a settled redraw, while row signals of the page model switch between list and empty
 * state.
 */
#include "ui/panes/logs/logs_pane.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/tone_color.h"
#include "ui/shell/entry_lists.h"
#include "ui/theme/tidewick_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using detail::kEntryRole;

namespace {

// The first value is no log level but stands for no filtering. logFilterLabel, the counts in
// _render and _showEmptyState compare with or store the same word, so it must be changed in all of
// them together.
const QStringList kLevelFilters = {u"all"_s, u"info"_s, u"warn"_s, u"error"_s, u"debug"_s};

} // namespace

QColor logFilterColor(const QString& level, const TidewickTokens& tokens) {
    return logLevelTone(level).resolve(tokens);
}

QString logFilterLabel(const QString& level, qint64 count) {
    return level == u"all" ? u"全部 %1"_s.arg(count) : u"%1 %2"_s.arg(logLevelLabel(level)).arg(count);
}

// ---- LogsPane ----

LogsPane::LogsPane(ReceiverController& controller, UiSeams& seams, std::shared_ptr<LogViewState> view,
                   QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams),
      _view(view ? std::move(view) : std::make_shared<LogViewState>()) {
    // From here on _view is set even when the caller gave none, so the rest of the class uses it
    // without a null test. The parameter may have been moved from; use the member.
    setObjectName(u"logsPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto* headerCard = ui::paneCard(this);
    headerCard->setObjectName(u"logHeaderCard"_s);
    auto* headerColumn = new QVBoxLayout(headerCard);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    _header = ui::paneLabel(QString(), text::summary, headerCard);
    _header->setObjectName(u"logHeader"_s);
    _header->setWordWrap(true);
    top->addWidget(_header, 1);
    _clear = new QPushButton(u"清除日志"_s, headerCard);
    _clear->setObjectName(u"logClear"_s);
    setTwButtonStyle(_clear, TwButtonStyle::CompactOutlined);
    ui::setThemedIcon(_clear, ui::Icon::Sweep, ui::ToneColor::Token::TextPrimary, 16);
    _clear->setCursor(Qt::PointingHandCursor);
    // The slot returns while the question is still open; the coroutine runs on by itself and
    // checks whether the pane still exists.
    connect(_clear, &QPushButton::clicked, this, [this] { startDetached(_confirmClearLogs()); });
    top->addWidget(_clear, 0, Qt::AlignTop);
    headerColumn->addLayout(top);
    // The label callback looks its number up in _filterCounts when it is called, so new counts
    // need just a repaint of the segments. A level without an entry reads as 0.
    _filters = new ui::FilterSegments(
        kLevelFilters, _view->levelFilter(),
        [this](const QString& v) { return logFilterLabel(v, _filterCounts.value(v)); },
        [this](const QString& v) { return logFilterColor(v, TidewickTokens::of(this)); },
        [this](const QString& v) {
            // The state changes before the redraw because _render takes the level from _view and
            // not from the segments.
            _view->setLevelFilter(v);
            _render();
        },
        headerCard);
    _filters->setObjectName(u"logFilters"_s);
    headerColumn->addWidget(_filters);
    outer->addWidget(headerCard);

    auto* listCard = ui::paneCard(this);
    listCard->setObjectName(u"logListCard"_s);
    auto* listColumn = new QVBoxLayout(listCard);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(10);
    // Each model is the source of the next: all lines, lines of the level, lines of the page.
    // Level and page are set before the view is attached, so it starts on the remembered page.
    _logs = new LogListModel(controller, this);
    _filtered = new LogFilterModel(_logs, this);
    _filtered->setLevel(_view->levelFilter());
    _page = new ui::PageProxyModel(LogViewState::pageSize, this);
    _page->setSourceModel(_filtered);
    _page->setPage(_view->page(controller.logs()));
    _list = new LogRowView(listCard);
    _list->setModel(_page);
    // The deletion comes first because clampPage judges by the list it is handed. There is no
    // _render call here; the redraw hangs on the run log signals followed below.
    connect(_list, &LogRowView::deleteRequested, this, [this](const LogEntry& entry) {
        RunLogFeature& runLog = _controller.runLogFeature();
        runLog.deleteLog(entry.id());
        _view->clampPage(runLog.logs());
    });
    listColumn->addWidget(_list, 1);
    // The empty state in place of the list: no lines at all, or none of the level chosen.
    _emptyForAll =
        new ui::EmptyState(ui::Icon::List, u"当前还没有日志"_s,
                           u"完成绑定并开始连接后，这里会持续追加运行记录。"_s, ThemeTone::Violet, listCard);
    _emptyForLevel =
        new ui::EmptyState(ui::Icon::FilterOff, u"没有该级别的日志"_s,
                           u"可以切换到「全部」或其他级别继续查看。"_s, ThemeTone::Violet, listCard);
    // Both have the same stretch as the list, and a hidden widget takes no room in a layout, so
    // whichever is visible fills the card.
    for (ui::EmptyState* empty : {_emptyForAll, _emptyForLevel}) {
        empty->setObjectName(u"logEmptyState"_s);
        empty->hide();
        listColumn->addWidget(empty, 1);
    }
    // These two signals share one signature and fit in one list; modelReset has another and is
    // connected on its own. Rows can come and go between two calls of _render, so the empty state
    // follows them directly.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(_page, signal, this, &LogsPane::_showEmptyState);
    }
    connect(_page, &QAbstractItemModel::modelReset, this, &LogsPane::_showEmptyState);
    _pager = new ui::Pager(listCard);
    _pager->setObjectName(u"logPager"_s);
    connect(_pager, &ui::Pager::previousRequested, this, [this] {
        _view->prevPage(_controller.logs());
        _render();
    });
    connect(_pager, &ui::Pager::nextRequested, this, [this] {
        _view->nextPage(_controller.logs());
        _render();
    });
    listColumn->addWidget(_pager);
    outer->addWidget(listCard, 1);

    // Redrawn once the changes of a moment are told, and only when the log changed among them.
    const RunLogFeature* runLog = &controller.runLogFeature();
    (new ui::SettledRedraw(controller, this, [this] { _render(); }))
        ->follow(runLog, &RunLogFeature::logPrepended)
        ->follow(runLog, &RunLogFeature::logRemoved)
        ->follow(runLog, &RunLogFeature::logsReset);
    _render();
}

void LogsPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (ui::isThemeChange(event)) {
        ui::setThemedIcon(_clear, ui::Icon::Sweep, ui::ToneColor::Token::TextPrimary, 16);
        // The rows are painted on the viewport, so that is the widget to update, not the view
        // around it.
        _list->viewport()->update();
    }
}

// Child widgets and models go with their Qt parent. The pane gives up just its share of _view, so
// another holder keeps filter and page.
LogsPane::~LogsPane() = default;

QString LogsPane::headerText() const {
    return _header->text();
}

QList<LogEntry> LogsPane::shownLogs() const {
    // Brings pending log changes into the models first, so that the row count below is current.
    _logs->flush();
    QList<LogEntry> result;
    for (int row = 0; row < _page->rowCount(); ++row) {
        result.append(_list->entryAt(row));
    }
    return result;
}

// The row counts from 0 within the page. Unlike shownLogs, this does not flush, so it refers to
// the rows the model has now.
LogRowLayout LogsPane::rowLayout(int row) const {
    return _list->rows()->layoutFor(_list->entryAt(row));
}

void LogsPane::_render() {
    // The list shows the controller's changes up to now before the page is chosen.
    _logs->flush();
    const RunLogFeature& runLog = _controller.runLogFeature();
    const QList<LogEntry>& logs = runLog.logs();
    const qint64 all = logs.size();
    const qint64 total = _view->totalItems(logs);
    const qint64 page = _view->page(logs);
    // With 120 lines of which 30 match the level, this reads 120 and then 30, followed by the
    // range of the page within those 30.
    _header->setText(u"当前累计日志 %1 条，筛选后 %2 条 · 当前页范围 %3"_s.arg(all).arg(total).arg(
        pageRangeLabel(page, LogViewState::pageSize, total)));
    _clear->setEnabled(all > 0);

    QHash<QString, qint64> counts;
    counts.insert(u"all"_s, all);
    for (const LogLevelCount& l : runLog.logSummary()) {
        counts.insert(wordOf(l.level), l.count);
    }
    // Segments are repainted just when a number differs, for instance when the total goes from 12
    // to 13. The new counts are stored first because the label callback reads them.
    if (counts != _filterCounts) {
        _filterCounts = counts;
        for (int i = 0; i < _filters->count(); ++i) {
            _filters->segment(i)->update();
        }
    }
    _filters->setSelectedValue(_view->levelFilter());
    // The level goes in before the page, since the page number counts within the filtered lines.
    _filtered->setLevel(_view->levelFilter());
    _page->setPage(page);
    _pager->setPage(page, _view->totalPages(logs));
    // Needed even when no row signal fires: with an empty log, going from all to one level leaves
    // zero rows but calls for the other message.
    _showEmptyState();
}

// Leaves exactly one of the three visible: the list when the page has rows, otherwise the message
// that fits the filter.
void LogsPane::_showEmptyState() {
    const bool empty = _page->rowCount() == 0;
    const bool forAll = _view->levelFilter() == u"all";
    _emptyForAll->setVisible(empty && forAll);
    _emptyForLevel->setVisible(empty && !forAll);
    _list->setVisible(!empty);
}

QCoro::Task<void> LogsPane::_confirmClearLogs() {
    // The pane can be destroyed while the question is open, so a guarded pointer is kept across
    // the wait.
    QPointer<LogsPane> self(this);
    auto asked = _seams.confirm(this, ConfirmRequest{
                                          .title = u"清除日志"_s,
                                          .text = u"确定清除本机全部运行日志吗？此操作不可恢复。"_s,
                                          .cancelLabel = u"取消"_s,
                                          .confirmLabel = u"清除"_s,
                                          .destructive = true,
                                      });
    const bool yes = co_await std::move(asked);
    // This test must stay ahead of any use of a member after the wait; a pane that is gone or a
    // refusal ends here with the log untouched.
    if (!self || !yes) {
        co_return;
    }
    _controller.runLogFeature().clearLogs();
    _view->firstPage();
}

} // namespace tidewick::panes
