#pragma once

#include "core/service_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

namespace tidewick {
class ReceiverController;
namespace ui {
class BusyRing;
class PaneText;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

// One feature of a plan: a mark, the label taking the free width, the value at the end.
class FeatureRow final : public QWidget {
    Q_OBJECT
public:
    enum class Mark { Neutral, Yes, No };
    FeatureRow(const QString& label, const QString& value, Mark mark, QWidget* parent = nullptr);
    QString label() const;
    QString value() const;
    Mark mark() const { return _mark; }

private:
    Mark _mark;
    ui::PaneText* _label = nullptr;
    QLabel* _value = nullptr;
};

} // namespace tidewick::panes
