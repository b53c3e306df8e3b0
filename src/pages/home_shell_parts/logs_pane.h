#pragma once

// The logs pane (tab 3): the run log, a header card with the counts, "清除日志" and the level
// filter, and a card with the current page of log lines and a pager. Filter and page live in the
// controller. A new log line builds one row; the other rows of the page are kept.

#include "api/models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tidewick {
class ReceiverController;
class TidewickTokens;
class UiSeams;
namespace widgets {
class EmptyState;
class FilterSegments;
class Hoverable;
class Pager;
} // namespace widgets
} // namespace tidewick

namespace tidewick::detail {

class PaneText;

// Level colours: error danger, warn amber, debug cyan, the rest accent.
QColor logFilterColor(const QString& level, const TidewickTokens& tokens);
// "全部 " and the number of all lines, or the level's label, a space and its count.
QString logFilterLabel(const QString& level, qint64 count);

// One log line: time, level, message and a delete button, on a box tinted with the level colour.
class LogRow final : public QWidget {
    Q_OBJECT
public:
    explicit LogRow(const LogEntry& entry, QWidget* parent = nullptr);
    const LogEntry& entry() const { return _entry; }
    QToolButton* deleteButton() const { return _delete; }
    QString levelText() const;
    QString timeText() const;
    QString messageText() const;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LogEntry _entry;
    PaneText* _time = nullptr;
    PaneText* _level = nullptr;
    PaneText* _message = nullptr;
    QToolButton* _delete = nullptr;
};

class LogsPane final : public QWidget {
    Q_OBJECT
public:
    LogsPane(ReceiverController& controller, UiSeams& seams, QWidget* parent = nullptr);
    ~LogsPane() override;

    QString headerText() const;
    QPushButton* clearButton() const { return _clear; }
    widgets::FilterSegments* filters() const { return _filters; }
    widgets::Pager* pager() const { return _pager; }
    widgets::EmptyState* emptyState() const { return _emptyShown ? _empty : nullptr; }
    QList<LogRow*> rows() const;
    QList<widgets::Hoverable*> rowItems() const;
    int rowsBuilt() const { return _rowsBuilt; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        LogEntry entry;
        widgets::Hoverable* item = nullptr;
        LogRow* row = nullptr;
    };

    void _render();
    void _renderList(const QList<LogEntry>& paged);
    Row _buildRow(const LogEntry& entry);
    QCoro::Task<void> _confirmClearLogs();

    ReceiverController& _controller;
    UiSeams& _seams;
    quint64 _listener = 0;
    QLabel* _header = nullptr;
    QPushButton* _clear = nullptr;
    widgets::FilterSegments* _filters = nullptr;
    QHash<QString, qint64> _filterCounts;
    QScrollArea* _scroll = nullptr;
    QWidget* _listContent = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    widgets::EmptyState* _empty = nullptr;
    bool _emptyForAll = true;
    bool _emptyShown = false;
    widgets::Pager* _pager = nullptr;
    QList<Row> _rows;
    int _rowsBuilt = 0;
};

} // namespace tidewick::detail
