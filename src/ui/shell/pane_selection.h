#pragma once

// Which pane of the home shell is shown: the screens' own state, kept for the whole run by the
// application (a new home shell after re-pairing shows the pane that was shown before). Choosing a
// pane tells chosen() every time, also when it is shown already (the shell then starts the loads
// the pane needs); currentChanged() after it, only when another pane comes up.

#include "core/panes.h"

#include <QObject>

namespace tidewick {

class PaneSelection final : public QObject {
    Q_OBJECT
public:
    explicit PaneSelection(QObject* parent = nullptr) : QObject(parent) {}

    Pane current() const { return _current; }
    void select(Pane pane);

Q_SIGNALS:
    void chosen(tidewick::Pane pane);
    void currentChanged(tidewick::Pane pane);

private:
    Pane _current = Pane::Home;
};

} // namespace tidewick
