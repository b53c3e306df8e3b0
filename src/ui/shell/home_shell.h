#pragma once

// HomeShell: the main screen of a paired receiver. A 64-px header bar (product line, tips row and
// the global actions: theme, refresh, terminal menu, delivery-mode menu, clear error) above the
// body, with the eight panes chosen through a navigation rail (window at least 900 px wide) or a
// bottom navigation bar (narrower), and through F5 (refresh) and Ctrl+1 … Ctrl+8.
//
// The shown pane is the PaneSelection it is given (the application keeps one for the run); the
// controller's changes redraw the header, and the error banner follows the error message. The pane widget
// itself is only replaced when another pane is chosen, so typing inside a pane survives redraws.
// Panes come from createHomePane (ui/shell/home_panes.h).
//
//   auto* home = new HomeShell(controller, {.themeMode = app.themeMode(),
//                                           .cycleThemeMode = [&app] { app.cycleThemeMode(); }});
//   connect(&app, &ReceiverDesktopApp::themeModeChanged, home, &HomeShell::setThemeMode);

#include "core/panes.h"
#include "core/record_words.h"
#include "ui/shell/home_shell_widgets.h"
#include "ui/shell/page_host.h"
#include "ui/shell/pane_drafts.h"
#include "ui/theme/tidewick_theme.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QShortcut;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tidewick {

class PasteRulesDialog;

class PaneSelection;
class ReceiverController;
class UiSeams;

namespace detail {
class LogViewState;
class MessageViewState;
} // namespace detail
namespace shell {
class AppHeaderTitle;
}

struct HomeShellOptions {
    ThemeMode themeMode = ThemeMode::System;
    // The theme button's action (system → light → dark → system).
    std::function<void()> cycleThemeMode;
    // Snack-bar messages and dialogs; defaultUiSeams() when null.
    UiSeams* seams = nullptr;
    // Opens the outside pages of the tips row; openInBrowser when empty.
    std::function<void(const QString& url)> openUrl;
    // The width the shell is about to get (its window's), so that the first pane is made for the
    // right layout; without it the shell starts wide. Its own width decides once it is laid out.
    std::optional<int> initialWidth;
    // The text typed into the panes, the logs pane's level filter and page, and the messages pane's
    // day, status filter, page and copied mark; kept by whoever outlives the shell (the application
    // keeps one of each for the whole run). The shell makes its own when none is given, and has the
    // messages' view follow the controller's message book while no pane shows it.
    std::shared_ptr<PaneDrafts> drafts;
    std::shared_ptr<detail::LogViewState> logView;
    std::shared_ptr<detail::MessageViewState> messageView;
    // Which pane is shown, kept the same way.
    std::shared_ptr<PaneSelection> panes;
};

class HomeShell final : public QWidget, public PageHost {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 900;
    static constexpr int kHeaderHeight = 64;

    HomeShell(ReceiverController& controller, HomeShellOptions options, QWidget* parent = nullptr);
    ~HomeShell() override;

    void setThemeMode(ThemeMode mode);
    ThemeMode themeMode() const { return _themeMode; }

    // The navigation rail is shown (window at least 900 px wide).
    bool isWideLayout() const { return _wide; }
    // The pane on show and its place in the navigation (-1 before the first one).
    QWidget* pane() const { return _pane; }
    int paneIndex() const { return _paneIndex; }
    // Which pane is shown; choosing another one here shows it.
    PaneSelection& paneSelection() const { return *_options.panes; }

    // The header's controls, the navigation and the banner (for tests and screenshots).
    shell::AppHeaderTitle* headerTitle() const { return _title; }
    QToolButton* themeButton() const { return _themeButton; }
    QToolButton* refreshButton() const { return _refreshButton; }
    QToolButton* terminalMenuButton() const { return _terminalButton; }
    QToolButton* deliveryModeButton() const { return _modeButton; }
    QToolButton* clearErrorButton() const { return _clearErrorButton; }
    QMenu* terminalMenu() const { return _terminalMenu; }
    QMenu* deliveryModeMenu() const { return _modeMenu; }
    shell::NavStrip* navigationRail() const { return _rail; }
    shell::NavStrip* bottomNavigationBar() const { return _bottomBar; }
    shell::ErrorBanner* errorBanner() const { return _banner; }

    static QString themeTooltip(ThemeMode mode);

    // A page over the whole shell (the message detail page). While it is up, the header, the
    // navigation and the pane are hidden and the shortcuts rest, so keys and Tab reach only the
    // page; when it closes (hidden or deleted) they come back and the focus returns.
    void pushPage(QWidget* page) override;
    // The page on top, or null.
    QWidget* pushedPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildHeader();
    void _render();
    void _renderError();
    void _renderIcons();
    void _applyLayout(bool wide);
    void _showPane(Pane pane);
    void _showChosenPane();
    void _select(int index);
    QCoro::Task<void> _refresh();
    void _chooseDeliveryMode(DeliveryMode mode);
    // A user action of the header: its failure is shown as a snack-bar message.
    void _runAction(QCoro::Task<void> task);
    QCoro::Task<void> _guarded(QCoro::Task<void> task);
    QCoro::Task<void> _rebind();
    void _popPage(QWidget* page, bool destroyed);

    ReceiverController& _controller;
    HomeShellOptions _options;
    UiSeams* _seams = nullptr;
    ThemeMode _themeMode;
    bool _wide = true;
    int _paneIndex = -1;
    QWidget* _pane = nullptr;
    QString _iconKey;
    // The shell's own screen (header, navigation, body) and the pages pushed over it, newest last.
    QStackedLayout* _stack = nullptr;
    QWidget* _screen = nullptr;
    QList<QWidget*> _pages;
    bool _restacking = false;
    QPointer<QWidget> _focusBeforePage;
    QList<QShortcut*> _shortcuts;

    shell::AppHeaderTitle* _title = nullptr;
    QToolButton* _themeButton = nullptr;
    QToolButton* _refreshButton = nullptr;
    QToolButton* _terminalButton = nullptr;
    QToolButton* _modeButton = nullptr;
    QToolButton* _clearErrorButton = nullptr;
    QMenu* _terminalMenu = nullptr;
    QMenu* _modeMenu = nullptr;
    QAction* _keepOutOfHistoryAction = nullptr;
    QAction* _restoreClipboardAction = nullptr;
    QPointer<PasteRulesDialog> _pasteRulesDialog;
    shell::NavStrip* _rail = nullptr;
    QWidget* _railDivider = nullptr;
    shell::NavStrip* _bottomBar = nullptr;
    QWidget* _bannerBox = nullptr;
    shell::ErrorBanner* _banner = nullptr;
    QVBoxLayout* _paneSlot = nullptr;
};

} // namespace tidewick
