#pragma once

// A screen that can show a full page over itself, the way the home shell shows the message detail
// page: while the page is up, the screen behind it takes no keys (no shortcuts, no Tab stops), and
// it comes back as it was when the page closes (hidden or deleted).

class QWidget;

namespace tidewick {

class PageHost {
public:
    virtual ~PageHost() = default;
    // Shows the page over the screen and gives it the focus; the host takes the page as its child.
    virtual void pushPage(QWidget* page) = 0;
};

} // namespace tidewick
