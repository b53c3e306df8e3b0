#include "ui/shell/pane_selection.h"

namespace tidewick {

void PaneSelection::select(Pane pane) {
    const bool other = pane != _current;
    _current = pane;
    // The loads go first, so that the pane that comes up finds them under way.
    Q_EMIT chosen(pane);
    if (other) {
        Q_EMIT currentChanged(pane);
    }
}

} // namespace tidewick
