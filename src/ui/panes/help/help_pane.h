#pragma once

// The help tab: an intro card and three section cards explaining the service and its three kinds
// of client. A constant page: no state, nothing read from the controller, no links or buttons.

#include <QWidget>

namespace tidewick::panes {

class HelpPane final : public QWidget {
    Q_OBJECT
public:
    explicit HelpPane(QWidget* parent = nullptr);
};

} // namespace tidewick::panes
