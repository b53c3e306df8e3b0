#pragma once

// The lines of the logs pane, painted by a delegate into a list view: one row per line of a page
// model. A row: the time (88 px column, two lines at most), the level (58 px column, bold, in the
// level colour), the message wrapped in the remaining width, and a delete button, on a box tinted
// with the level colour. A row is laid out once per line and width.

#include "core/models.h"
#include "ui/kit/card_list_view.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"

#include <QHash>
#include <QStyledItemDelegate>

namespace tidewick::panes {

// Level colours: error danger, warn amber, debug cyan, the rest accent.
ui::ToneColor logLevelTone(const QString& level);

struct LogRowLayout {
    static constexpr int kTimeWidth = 88;
    static constexpr int kLevelWidth = 58;

    int width = 0;
    int height = 0;
    QString timeText;
    QString levelText;
    QRect timeRect;
    QRect levelRect;
    QRect messageRect;
    QRect deleteRect;
    ui::ShapedText time;
    ui::ShapedText message;
};

// The row of a log line at a width (the row's own width, without the space around it).
LogRowLayout layoutLogRow(const LogEntry& entry, int width);

class LogRowView;

class LogRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRowDelegate(LogRowView* view);

    const LogRowLayout& layoutFor(const LogEntry& entry) const;
    int layoutsMade() const { return _layoutsMade; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Row {
        LogEntry entry;
        LogRowLayout layout;
    };

    LogRowView* _view;
    mutable QHash<qint64, Row> _rows;
    mutable int _layoutsMade = 0;
};

// The list of log lines: a click on a line's delete button (or Delete on the current line) asks to
// delete it.
class LogRowView final : public ui::CardListView {
    Q_OBJECT
public:
    explicit LogRowView(QWidget* parent = nullptr);

    LogRowDelegate* rows() const { return _delegate; }
    LogEntry entryAt(int row) const;
    // The delete button of a row in the viewport.
    QRect deleteRect(int row) const;

signals:
    void deleteRequested(const tidewick::LogEntry& entry);

protected:
    int actionAt(const QModelIndex& index, QPoint pointInRow) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LogRowDelegate* _delegate = nullptr;
};

} // namespace tidewick::panes
