#pragma once

// The three screens the shell chooses between, as factories, so that the pages are built where
// they live (src/ui/shell/) and tests can put their own in. shell_screens.cpp holds the standard set.
//
// To wire a page: replace its factory body in shell_screens.cpp, e.g.
//   screens.home = [](ReceiverController& c, ReceiverDesktopApp& shell) { return new HomeShell(c, shell); };
// The home shell reads shell.themeMode(), calls shell.cycleThemeMode() from its theme button and
// listens to shell.themeModeChanged.

#include <QWidget>

#include <functional>

namespace tidewick {

class ReceiverController;
class ReceiverDesktopApp;

struct ShellScreens {
    std::function<QWidget*()> loading;
    std::function<QWidget*(ReceiverController&)> enrollment;
    std::function<QWidget*(ReceiverController&, ReceiverDesktopApp&)> home;

    static ShellScreens standard();
};

// A page with a centred progress indicator and nothing else (before loading has finished).
QWidget* createLoadingPage();

} // namespace tidewick
