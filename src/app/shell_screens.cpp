#include "app/shell_screens.h"

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/seams.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/login_page.h"
#include "ui/shell/pane_selection.h"

#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tidewick {

QWidget* createLoadingPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("loadingPage"));
    page->setProperty("twRole", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    auto* spinner = new QProgressBar(page);
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    // Equal stretches above and below keep the indicator in the vertical middle at any page
    // height.
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

ShellScreens ShellScreens::standard() {
    ShellScreens screens;
    screens.loading = [] { return createLoadingPage(); };
    screens.enrollment = [](ReceiverController& controller) -> QWidget* {
        return new EnrollmentPage(controller, &defaultUiSeams());
    };
    // What the user typed into the panes, the lines and messages the logs and messages panes show,
    // and which pane is shown survive a new home shell (after re-pairing) as well.
    auto drafts = std::make_shared<PaneDrafts>();
    auto logView = std::make_shared<detail::LogViewState>();
    auto messageView = std::make_shared<detail::MessageViewState>();
    auto panes = std::make_shared<PaneSelection>();
    screens.home = [drafts, logView, messageView, panes](ReceiverController& controller,
                                                         ReceiverDesktopApp& shell) -> QWidget* {
        QPointer<ReceiverDesktopApp> app(&shell);
        auto* home = new HomeShell(controller, {.themeMode = shell.themeMode(),
                                                .cycleThemeMode =
                                                    [app] {
                                                        if (app) {
                                                            app->cycleThemeMode();
                                                        }
                                                    },
                                                .seams = &defaultUiSeams(),
                                                .initialWidth = shell.window().width(),
                                                .drafts = drafts,
                                                .logView = logView,
                                                .messageView = messageView,
                                                .panes = panes});
        QObject::connect(&shell, &ReceiverDesktopApp::themeModeChanged, home, &HomeShell::setThemeMode);
        return home;
    };
    return screens;
}

} // namespace tidewick
