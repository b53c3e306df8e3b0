#pragma once

// The messages pane's day picker: one tile per day with its count, the selected day in accent.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tidewick::panes {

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

} // namespace tidewick::panes
