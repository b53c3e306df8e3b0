#pragma once

// The messages pane (tab 1): the received messages one day at a time. A day picker, a toolbar with
// the summary, "清除本机记录" and the status filter, and a paged list of message cards. Day, filter,
// page and copy feedback live in the controller; the pane redraws on every change, rebuilding a
// card only when its message changed (a burst of log lines or status changes of other messages
// does not touch the list).

#include "api/models.h"
#include "pages/home_panes.h"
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
class MessageDetailPage;
namespace widgets {
class EmptyState;
class FilterSegments;
class Hoverable;
class Pager;
} // namespace widgets
} // namespace tidewick

namespace tidewick::detail {

// Colours of message statuses: done green, copied blue, processing orange, failed danger, the rest
// accent. The filter "all" is accent.
QColor statusColor(const QString& status, const TidewickTokens& tokens);
QColor messageFilterColor(const QString& filter, const TidewickTokens& tokens);

// One day of the day picker: its label and a count chip; the selected day in accent.
class DayTile final : public QWidget {
    Q_OBJECT
public:
    DayTile(const QString& day, QWidget* parent = nullptr);
    void setState(qint64 count, bool selected);
    const QString& day() const { return _day; }
    QString label() const { return _label; }
    QString countText() const;
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

signals:
    void clicked(const QString& day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _day;
    QString _label;
    qint64 _count = 0;
    bool _selected = false;
    bool _hovered = false;
};

class DayPicker final : public QWidget {
    Q_OBJECT
public:
    explicit DayPicker(QWidget* parent = nullptr);
    // Rebuilds the tiles only when the list of days changes.
    void setDays(const QStringList& days, const QList<qint64>& counts, const QString& selected);
    QList<DayTile*> tiles() const { return _tiles; }
    bool showsNoDays() const;

signals:
    void daySelected(const QString& day);

private:
    QStringList _days;
    QList<DayTile*> _tiles;
    QVBoxLayout* _column = nullptr;
    QLabel* _noDays = nullptr;
    QScrollArea* _scroll = nullptr;
};

// The content of one message card (wrapped in a Hoverable by the pane).
class MessageCard final : public QWidget {
    Q_OBJECT
public:
    MessageCard(const MessageEntry& message, bool copied, QWidget* parent = nullptr);

    const MessageEntry& message() const { return _message; }
    void setCopied(bool copied);
    QToolButton* copyBodyButton() const { return _copyBody; }
    QToolButton* openButton() const { return _open; }
    QToolButton* copyLinkButton() const { return _copyLink; }
    QToolButton* deleteButton() const { return _delete; }
    Chip* statusChip() const { return _chip; }
    PaneText* bodyText() const { return _body; }
    PaneText* detailText() const { return _detail; }

signals:
    void copyBodyRequested();
    void openRequested();
    void copyLinkRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _refreshCopy();

    MessageEntry _message;
    bool _copied = false;
    Chip* _chip = nullptr;
    PaneText* _body = nullptr;
    PaneText* _detail = nullptr;
    QToolButton* _copyBody = nullptr;
    QToolButton* _open = nullptr;
    QToolButton* _copyLink = nullptr;
    QToolButton* _delete = nullptr;
};

class MessagesPane final : public QWidget, public WideLayoutAware {
    Q_OBJECT
public:
    static constexpr int kDayPickerWidth = 268;

    MessagesPane(ReceiverController& controller, UiSeams& seams, bool wideLayout, QWidget* shell,
                 QWidget* parent = nullptr);
    ~MessagesPane() override;

    void setWideLayout(bool wide) override;
    bool wideLayout() const { return _wide; }

    DayPicker* dayPicker() const { return _dayPicker; }
    QString summaryText() const;
    QPushButton* clearButton() const { return _clear; }
    widgets::FilterSegments* filters() const { return _filters; }
    widgets::Pager* pager() const { return _pager; }
    // The empty state when the list is empty, else null.
    widgets::EmptyState* emptyState() const { return _emptyShown ? _empty : nullptr; }
    QList<MessageCard*> cards() const;
    QList<widgets::Hoverable*> cardItems() const;
    // How many cards were built since the pane was created (each rebuild of a row counts).
    int cardsBuilt() const { return _cardsBuilt; }
    QWidget* toolbarCard() const { return _toolbarCard; }
    QWidget* dayPickerCard() const { return _dayPickerCard; }
    QWidget* listCard() const { return _listCard; }
    MessageDetailPage* openDetail(const MessageEntry& message);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        MessageEntry message;
        widgets::Hoverable* item = nullptr;
        MessageCard* card = nullptr;
    };

    void _render();
    void _renderList(const QList<MessageEntry>& paged);
    void _applyLayout();
    Row _buildRow(const MessageEntry& message);
    void _copyBody(qint64 id, const QString& body);
    QCoro::Task<void> _confirmClearLocalMessages();

    ReceiverController& _controller;
    UiSeams& _seams;
    QWidget* _shell = nullptr;
    bool _wide = true;
    quint64 _listener = 0;

    QWidget* _body = nullptr;
    TintBox* _toolbarCard = nullptr;
    TintBox* _dayPickerCard = nullptr;
    TintBox* _listCard = nullptr;
    DayPicker* _dayPicker = nullptr;
    QLabel* _summary = nullptr;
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
    qint64 _copiedId = 0;
    int _cardsBuilt = 0;
};

} // namespace tidewick::detail
