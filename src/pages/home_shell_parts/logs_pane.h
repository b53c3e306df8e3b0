#pragma once

// The logs pane (tab 3): the run log, a header card with the counts, "清除日志" and the level
// filter, and a card with the current page of log lines and a pager. Filter and page live in the
// controller. A new log line builds one row; the other rows of the page are kept.

#include "api/models.h"
#include "pages/home_shell_parts/pane_widgets.h"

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

// Level colours: error danger, warn amber, debug cyan, the rest accent.
QColor logFilterColor(const QString& level, const TidewickTokens& tokens);
// "全部 " and the number of all lines, or the level's label, a space and its count.
QString logFilterLabel(const QString& level, qint64 count);

// One log line, painted in one piece: the time (88 px column), the level (58 px column, bold, in
// the level colour), the message wrapped in the remaining width, and a delete button, on a box
// tinted with the level colour. One widget and one button per line keeps a page of 100 cheap.
class LogRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeWidth = 88;
    static constexpr int kLevelWidth = 58;

    explicit LogRow(const LogEntry& entry, QWidget* parent = nullptr);
    const LogEntry& entry() const { return _entry; }
    QToolButton* deleteButton() const { return _delete; }
    QString levelText() const { return _levelText; }
    QString timeText() const { return _timeText; }
    QString messageText() const { return _entry.message(); }
    QColor levelColor() const;
    // Where each part is drawn at the current size, and the message's lines there.
    QRect timeRect() const;
    QRect levelRect() const;
    QRect messageRect() const;
    QStringList messageLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int _messageWidth(int width) const;
    const ShapedText& _messageShape(int width) const;
    const ShapedText& _timeShape() const;

    LogEntry _entry;
    QString _timeText;
    QString _levelText;
    QToolButton* _delete = nullptr;
    mutable ShapedText _message;
    mutable ShapedText _time;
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
