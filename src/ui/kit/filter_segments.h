#pragma once

// One row of equally wide filter segments with 8-px gaps, one per value in list order (the status
// filter of the messages pane, the level filter of the logs pane). A segment shows an 8-px dot in
// its colour and its label on one line (cut with an ellipsis). Selected: background in the colour
// at 16 %, a 1.4-px outline in the colour, label bold in the colour; otherwise the page background,
// a 1-px border outline and a medium-weight label in the primary text colour. Changes animate over
// 150 ms.
//
//   auto* filters = new ui::FilterSegments(
//       {u"all"_s, u"received"_s, u"done"_s}, view->statusFilter(),
//       [](const QString& v) { return statusLabel(v); },
//       [this](const QString& v) { return statusColor(v, TidewickTokens::of(this)); },
//       [view](const QString& v) { view->setStatusFilter(v); }, this);
//   // on every redraw (cheap; nothing is rebuilt unless the values change):
//   filters->setSelectedValue(view->statusFilter());
//
// The colour function is asked at paint time, so colours taken from the theme follow theme changes.
// To assistive technology the segments are radio buttons named by their labels, the selected one
// checked.

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace tidewick::ui {

class SeenAnimation;

class FilterSegment final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    FilterSegment(QString value, std::function<QString(const QString&)> label,
                  std::function<QColor(const QString&)> color, QWidget* parent = nullptr);

    const QString& value() const { return _value; }
    QString label() const;
    QColor color() const;
    bool isSelected() const { return _selected; }
    // 0 not selected … 1 selected; moves over 150 ms after a change.
    double selectedness() const { return _t; }
    void setSelected(bool selected, bool animate = true);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The selection follows the owner's state, never a click by itself.
    void nextCheckState() override {}

private:
    QString _value;
    std::function<QString(const QString&)> _label;
    std::function<QColor(const QString&)> _color;
    bool _selected = false;
    double _t = 0.0;
    QVariantAnimation* _animation = nullptr;
    SeenAnimation* _seen = nullptr;
};

class FilterSegments final : public QWidget {
    Q_OBJECT
public:
    using LabelFn = std::function<QString(const QString&)>;
    using ColorFn = std::function<QColor(const QString&)>;
    using SelectFn = std::function<void(const QString&)>;

    FilterSegments(QStringList values, QString selected, LabelFn label, ColorFn color, SelectFn onSelect,
                   QWidget* parent = nullptr);

    // Rebuilds the segments only when the list differs from the current one.
    void setValues(const QStringList& values);
    // Marks the segment whose value equals `value` (none when no value matches); animated.
    void setSelectedValue(const QString& value);

    const QStringList& values() const { return _values; }
    const QString& selectedValue() const { return _selected; }
    int count() const { return static_cast<int>(_segments.size()); }
    FilterSegment* segment(int index) const { return _segments.value(index); }
    FilterSegment* segmentFor(const QString& value) const;

signals:
    // A segment was tapped (after the selection action ran).
    void segmentActivated(const QString& value);

private:
    void _rebuild();

    QStringList _values;
    QString _selected;
    LabelFn _label;
    ColorFn _color;
    SelectFn _onSelect;
    QHBoxLayout* _row = nullptr;
    QList<FilterSegment*> _segments;
};

} // namespace tidewick::ui
