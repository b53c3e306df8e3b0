#pragma once

// The logs pane (tab 3): the run log, a header card with the counts, "清除日志" and the level
// filter, and a card with the current page of log lines and a pager. Filter and page are a
// LogViewState that outlives the pane (ui/shell/entry_lists.h). The list is a view of
// item models that follow the run log line by line (the lines, filtered to the level, one page): a
// new log line is one inserted row.

#include "core/models.h"
#include "ui/panes/logs/log_rows.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tidewick {
class ReceiverController;
class TidewickTokens;
class UiSeams;
namespace ui {
class EmptyState;
class FilterSegments;
class PageProxyModel;
class Pager;
} // namespace ui
} // namespace tidewick

namespace tidewick::detail {
class LogListModel;
class LogFilterModel;
class LogViewState;
} // namespace tidewick::detail

namespace tidewick::panes {

using detail::LogFilterModel;
using detail::LogListModel;
using detail::LogViewState;

// The colour of a level (see logLevelTone).
QColor logFilterColor(const QString& level, const TidewickTokens& tokens);
// "全部 " and the number of all lines, or the level's label, a space and its count.
QString logFilterLabel(const QString& level, qint64 count);

class LogsPane final : public QWidget {
    Q_OBJECT
public:
    // `view` is the filter and page to show and keep; the pane makes its own when none is given.
    LogsPane(ReceiverController& controller, UiSeams& seams, std::shared_ptr<LogViewState> view = nullptr,
             QWidget* parent = nullptr);
    ~LogsPane() override;

    QString headerText() const;
    // The lines of the page shown, top to bottom.
    QList<LogEntry> shownLogs() const;
    const LogViewState& viewState() const { return *_view; }
    // The row of a line of the page as it is drawn now.
    LogRowLayout rowLayout(int row) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void _render();
    void _showEmptyState();
    QCoro::Task<void> _confirmClearLogs();

    ReceiverController& _controller;
    UiSeams& _seams;
    std::shared_ptr<LogViewState> _view;
    QLabel* _header = nullptr;
    QPushButton* _clear = nullptr;
    ui::FilterSegments* _filters = nullptr;
    QHash<QString, qint64> _filterCounts;
    LogListModel* _logs = nullptr;
    LogFilterModel* _filtered = nullptr;
    ui::PageProxyModel* _page = nullptr;
    LogRowView* _list = nullptr;
    ui::EmptyState* _emptyForAll = nullptr;
    ui::EmptyState* _emptyForLevel = nullptr;
    ui::Pager* _pager = nullptr;
};

} // namespace tidewick::panes
