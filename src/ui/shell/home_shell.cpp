#include "ui/shell/home_shell.h"

#include "core/detached.h"
#include "core/errors.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/external_url.h"
#include "ui/kit/icons.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/panes/pane_loads.h"
#include "ui/shell/app_header_tips.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/home_panes.h"
#include "ui/shell/pane_selection.h"
#include "ui/shell/paste_rules_dialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tidewick {

namespace {

const QString kKeepOutOfHistory = QStringLiteral("keepOutOfClipboardHistory");
const QString kRestoreClipboard = QStringLiteral("restoreClipboardAfterPaste");
const QString kRebind = QStringLiteral("rebind");

QToolButton* headerButton(QWidget* parent, const QString& name, const QString& tooltip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(22, 22));
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    setTwButtonStyle(button, TwButtonStyle::Icon);
    button->setFixedSize(40, 40);
    return button;
}

class Divider final : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Vertical) {
            setFixedWidth(1);
        } else {
            setFixedHeight(1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TidewickTokens::of(this).border);
    }
};

} // namespace

QString HomeShell::themeTooltip(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("主题：浅色（点击切换深色）");
    case ThemeMode::Dark:
        return QStringLiteral("主题：深色（点击切换跟随系统）");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("主题：跟随系统（点击切换浅色）");
}

HomeShell::HomeShell(ReceiverController& controller, HomeShellOptions options, QWidget* parent)
    : QWidget(parent), _controller(controller), _options(std::move(options)), _themeMode(_options.themeMode) {
    setObjectName(QStringLiteral("homeShell"));
    setProperty("twRole", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    _seams = _options.seams ? _options.seams : &defaultUiSeams();
    if (!_options.drafts) {
        _options.drafts = std::make_shared<PaneDrafts>();
    }
    if (!_options.logView) {
        _options.logView = std::make_shared<detail::LogViewState>();
    }
    if (!_options.messageView) {
        _options.messageView = std::make_shared<detail::MessageViewState>();
    }
    _options.messageView->follow(controller.messageBookFeature());
    if (!_options.panes) {
        _options.panes = std::make_shared<PaneSelection>();
    }
    if (!_options.openUrl) {
        _options.openUrl = [](const QString& url) { openInBrowser(url); };
    }

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _screen = new QWidget(this);
    _screen->setObjectName(QStringLiteral("homeScreen"));
    _stack->addWidget(_screen);
    QWidget* screen = _screen;
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(_buildHeader());
    outer->addWidget(new Divider(Qt::Horizontal, screen));

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    _rail = new shell::NavStrip(
        shell::NavButton::Kind::Rail, [this](int i) { _select(i); }, screen);
    _railDivider = new Divider(Qt::Vertical, screen);
    middle->addWidget(_rail);
    middle->addWidget(_railDivider);

    auto* body = new QWidget(screen);
    body->setObjectName(QStringLiteral("homeBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(0);
    _bannerBox = new QWidget(body);
    auto* bannerColumn = new QVBoxLayout(_bannerBox);
    bannerColumn->setContentsMargins(0, 0, 0, 12);
    _banner = new shell::ErrorBanner(_bannerBox);
    bannerColumn->addWidget(_banner);
    bodyColumn->addWidget(_bannerBox);
    _paneSlot = new QVBoxLayout;
    _paneSlot->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addLayout(_paneSlot, 1);
    middle->addWidget(body, 1);
    outer->addLayout(middle, 1);

    _bottomBar = new shell::NavStrip(
        shell::NavButton::Kind::Bar, [this](int i) { _select(i); }, screen);
    outer->addWidget(_bottomBar);

    // Keyboard shortcuts while the focus is anywhere inside the shell; a held key repeats.
    const auto addShortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        _shortcuts.append(shortcut);
    };
    addShortcut(QKeySequence(Qt::Key_F5), [this] { _runAction(_refresh()); });
    for (int i = 0; i < kPaneCount; ++i) {
        addShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), [this, i] { _select(i); });
    }

    _applyLayout(_options.initialWidth.value_or(kWideBreakpoint) >= kWideBreakpoint);
    // The header shows the delivery mode and the clipboard-history switch: the configuration.
    (new ui::SettledRedraw(_controller, this, [this] {
        _render();
    }))->follow(&_controller, &ReceiverController::configChanged);
    connect(&_controller.errors(), &ErrorMessage::changed, this, &HomeShell::_renderError);
    // A chosen pane starts the loads it shows (also when it is shown already), and another pane
    // comes up at once.
    connect(_options.panes.get(), &PaneSelection::chosen, this,
            [this](Pane pane) { panes::startChosenPaneLoads(_controller, pane); });
    connect(_options.panes.get(), &PaneSelection::currentChanged, this, &HomeShell::_showChosenPane);
    _render();
    _renderError();
    _showChosenPane();
}

HomeShell::~HomeShell() {
    // The pages go with the shell's children, after its members: they must not call back.
    for (QWidget* page : std::as_const(_pages)) {
        page->removeEventFilter(this);
        disconnect(page, nullptr, this, nullptr);
    }
    _pages.clear();
}

QWidget* HomeShell::_buildHeader() {
    auto* header = new QWidget(_screen);
    header->setObjectName(QStringLiteral("homeHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 10, 0);
    row->setSpacing(2);

    _title = new shell::AppHeaderTitle({.openUrl = [this](const QString& url) { _options.openUrl(url); },
                                        .selectPane = [this](Pane pane) { _options.panes->select(pane); }},
                                       header);
    row->addWidget(_title, 1);
    row->addSpacing(12);

    _themeButton = headerButton(header, QStringLiteral("themeButton"), themeTooltip(_themeMode));
    connect(_themeButton, &QToolButton::clicked, this, [this] {
        if (_options.cycleThemeMode) {
            _options.cycleThemeMode();
        }
    });
    row->addWidget(_themeButton);

    _refreshButton = headerButton(header, QStringLiteral("refreshButton"), QStringLiteral("刷新当前视图"));
    connect(_refreshButton, &QToolButton::clicked, this, [this] { _runAction(_refresh()); });
    row->addWidget(_refreshButton);

    _terminalButton =
        headerButton(header, QStringLiteral("terminalMenuButton"), QStringLiteral("终端与绑定"));
    _terminalMenu = new QMenu(_terminalButton);
    _terminalMenu->setObjectName(QStringLiteral("terminalMenu"));
    QAction* rebind = _terminalMenu->addAction(QStringLiteral("重新绑定终端"));
    rebind->setObjectName(kRebind);
    rebind->setData(kRebind);
    connect(rebind, &QAction::triggered, this, [this] { startDetached(_rebind()); });
    _terminalButton->setMenu(_terminalMenu);
    _terminalButton->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(_terminalButton);

    _modeButton = headerButton(header, QStringLiteral("deliveryModeButton"), QStringLiteral("本地粘贴模式"));
    _modeMenu = new QMenu(_modeButton);
    _modeMenu->setObjectName(QStringLiteral("deliveryModeMenu"));
    auto* group = new QActionGroup(_modeMenu);
    group->setExclusive(true);
    // Each mode's entry is named after the mode's word, and holds it.
    for (const auto& [mode, label] : {std::pair{DeliveryMode::AutoPaste, QStringLiteral("自动粘贴")},
                                      std::pair{DeliveryMode::ManualCopy, QStringLiteral("仅复制并提示")},
                                      std::pair{DeliveryMode::TypeText, QStringLiteral("模拟键入")}}) {
        QAction* action = _modeMenu->addAction(label);
        action->setObjectName(wordOf(mode));
        action->setData(wordOf(mode));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = mode] { _chooseDeliveryMode(mode); });
    }
    _modeMenu->addSeparator();
    _keepOutOfHistoryAction = _modeMenu->addAction(QStringLiteral("不留剪贴板历史"));
    _keepOutOfHistoryAction->setObjectName(kKeepOutOfHistory);
    _keepOutOfHistoryAction->setCheckable(true);
    _keepOutOfHistoryAction->setToolTip(
        QStringLiteral("接收的文本不进入系统剪贴板历史、云剪贴板和剪贴板管理器"));
    // Where the desktop's clipboard path cannot carry the mark, the entry says so instead of
    // promising it.
    if (const QString limit = clipboardHistoryHintLimit(); !limit.isEmpty()) {
        _keepOutOfHistoryAction->setText(QStringLiteral("不留剪贴板历史（此桌面无法实现）"));
        _keepOutOfHistoryAction->setToolTip(limit);
        _keepOutOfHistoryAction->setEnabled(false);
    }
    connect(_keepOutOfHistoryAction, &QAction::triggered, this, [this](bool checked) {
        _runAction(_controller.setKeepInClipboardHistory(!checked));
        _render();
    });
    _restoreClipboardAction = _modeMenu->addAction(QStringLiteral("粘贴后恢复剪贴板"));
    _restoreClipboardAction->setObjectName(kRestoreClipboard);
    _restoreClipboardAction->setCheckable(true);
    _restoreClipboardAction->setToolTip(
        QStringLiteral("自动粘贴进可编辑的输入框后，等目标读取了文本再把剪贴板恢复为原来的内容；"
                       "2 秒内未读取或其间有其他复制时，文本留在剪贴板"));
    if (const QString limit = _controller.deliveryProcessor().clipboardRestoreLimit(); !limit.isEmpty()) {
        _restoreClipboardAction->setText(QStringLiteral("粘贴后恢复剪贴板（此桌面无法实现）"));
        _restoreClipboardAction->setToolTip(limit);
        _restoreClipboardAction->setEnabled(false);
    }
    connect(_restoreClipboardAction, &QAction::triggered, this, [this](bool checked) {
        _runAction(_controller.setRestoreClipboardAfterPaste(checked));
        _render();
    });
    // The rules that choose the chord for each program, in a dialog of their own (not modal).
    QAction* pasteRules = _modeMenu->addAction(QStringLiteral("粘贴规则…"));
    pasteRules->setObjectName(QStringLiteral("pasteRules"));
    connect(pasteRules, &QAction::triggered, this, [this] {
        if (!_pasteRulesDialog) {
            _pasteRulesDialog = new PasteRulesDialog(
                _controller.pasteRulesFeature(),
                [this] { return _controller.deliveryProcessor().programInFront(); }, this);
            _pasteRulesDialog->setAttribute(Qt::WA_DeleteOnClose);
        }
        _pasteRulesDialog->show();
        _pasteRulesDialog->raise();
        _pasteRulesDialog->activateWindow();
    });
    // The entry of the current mode is preselected when the menu opens.
    connect(_modeMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : _modeMenu->actions()) {
            if (action->isChecked() && action != _keepOutOfHistoryAction &&
                action != _restoreClipboardAction) {
                _modeMenu->setActiveAction(action);
            }
        }
    });
    _modeButton->setMenu(_modeMenu);
    _modeButton->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(_modeButton);

    _clearErrorButton =
        headerButton(header, QStringLiteral("clearErrorButton"), QStringLiteral("清除错误提示"));
    connect(_clearErrorButton, &QToolButton::clicked, this, [this] { _controller.clearError(); });
    row->addWidget(_clearErrorButton);
    // A menu arrow would make the two menu buttons wider than the others.
    for (QToolButton* b : {_terminalButton, _modeButton}) {
        b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    }
    return header;
}

void HomeShell::setThemeMode(ThemeMode mode) {
    if (mode == _themeMode) {
        return;
    }
    _themeMode = mode;
    _renderIcons();
}

void HomeShell::_render() {
    for (QAction* action : _modeMenu->actions()) {
        if (action->data().isNull()) {
            continue; // the separator and the clipboard switches
        }
        const bool current = action->data().toString() == wordOf(_controller.config().deliveryMode);
        if (action->isChecked() != current) {
            action->setChecked(current);
        }
    }
    // Shown unticked where the desktop cannot honour it (the entry is disabled then).
    const bool keepOut = !_controller.config().keepInClipboardHistory && _keepOutOfHistoryAction->isEnabled();
    if (_keepOutOfHistoryAction->isChecked() != keepOut) {
        _keepOutOfHistoryAction->setChecked(keepOut);
    }
    const bool restore =
        _controller.config().restoreClipboardAfterPaste && _restoreClipboardAction->isEnabled();
    if (_restoreClipboardAction->isChecked() != restore) {
        _restoreClipboardAction->setChecked(restore);
    }
    _renderIcons();
}

void HomeShell::_renderError() {
    const QString& error = _controller.errorMessage();
    _clearErrorButton->setEnabled(!error.isEmpty());
    _banner->setText(error);
    _bannerBox->setVisible(!error.isEmpty());
}

void HomeShell::_showChosenPane() {
    const Pane pane = _options.panes->current();
    const int index = tidewick::paneIndex(pane);
    _rail->setSelectedIndex(index);
    _bottomBar->setSelectedIndex(index);
    if (index != _paneIndex) {
        _showPane(pane);
    }
}

void HomeShell::_renderIcons() {
    const TidewickTokens t = TidewickTokens::of(this);
    const DeliveryMode mode = _controller.config().deliveryMode;
    // Icons are drawn in the theme's text colour: redraw them only when something they show changed.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(t.textPrimary.name(QColor::HexArgb))
                            .arg(int(_themeMode))
                            .arg(wordOf(mode));
    if (key == _iconKey) {
        return;
    }
    _iconKey = key;
    const QColor c = t.textPrimary;
    const ui::Icon themeIcon = _themeMode == ThemeMode::Light  ? ui::Icon::Sun
                               : _themeMode == ThemeMode::Dark ? ui::Icon::Moon
                                                               : ui::Icon::Auto;
    _themeButton->setIcon(ui::icon(themeIcon, c, 22));
    _themeButton->setToolTip(themeTooltip(_themeMode));
    _themeButton->setAccessibleName(themeTooltip(_themeMode));
    _refreshButton->setIcon(ui::icon(ui::Icon::Refresh, c, 22, ui::kToolIconDisabledOpacity));
    _terminalButton->setIcon(ui::icon(ui::Icon::LinkOff, c, 22, ui::kToolIconDisabledOpacity));
    _modeButton->setIcon(ui::icon(mode == DeliveryMode::ManualCopy ? ui::Icon::BellAlert
                                  : mode == DeliveryMode::TypeText ? ui::Icon::Keyboard
                                                                   : ui::Icon::Paste,
                                  c, 22, ui::kToolIconDisabledOpacity));
    _modeButton->setProperty("deliveryModeIcon", wordOf(mode));
    _clearErrorButton->setIcon(ui::icon(ui::Icon::BellOff, c, 22, ui::kToolIconDisabledOpacity));
}

void HomeShell::_showPane(Pane pane) {
    if (_pane) {
        // The old pane may be the sender of the current event (a pane that navigates): it goes later.
        _paneSlot->removeWidget(_pane);
        _pane->hide();
        _pane->deleteLater();
        _pane = nullptr;
    }
    _paneIndex = tidewick::paneIndex(pane);
    const HomePaneContext context{.seams = *_seams,
                                  .wideLayout = _wide,
                                  .shell = this,
                                  .drafts = _options.drafts,
                                  .logView = _options.logView,
                                  .messageView = _options.messageView,
                                  .panes = _options.panes.get()};
    _pane = createHomePane(pane, _controller, context);
    if (_pane) {
        _pane->setProperty("homePaneIndex", _paneIndex);
        _paneSlot->addWidget(_pane);
        _pane->show();
    }
}

void HomeShell::pushPage(QWidget* page) {
    if (!page || _pages.contains(page)) {
        return;
    }
    if (_pages.isEmpty()) {
        QWidget* focus = QApplication::focusWidget();
        _focusBeforePage = isAncestorOf(focus) ? focus : nullptr;
        for (QShortcut* shortcut : std::as_const(_shortcuts)) {
            shortcut->setEnabled(false);
        }
        // Nor is the shell itself a Tab stop: the page's controls are all there is.
        setFocusPolicy(Qt::NoFocus);
    }
    _pages.append(page);
    _restacking = true;
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
    _restacking = false;
    page->installEventFilter(this);
    connect(page, &QObject::destroyed, this, [this, page] { _popPage(page, true); });
    page->setFocus(Qt::OtherFocusReason);
}

QWidget* HomeShell::pushedPage() const {
    return _pages.isEmpty() ? nullptr : _pages.constLast();
}

bool HomeShell::eventFilter(QObject* watched, QEvent* event) {
    // A page that closes itself hides first and goes later: the shell comes back at once. Hiding
    // the whole window (to the tray) hides no page explicitly, and neither does the stack's own
    // switching between the pages.
    if (event->type() == QEvent::Hide && !_restacking) {
        auto* page = qobject_cast<QWidget*>(watched);
        if (page && page->isHidden() && _pages.contains(page)) {
            _popPage(page, false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeShell::_popPage(QWidget* page, bool destroyed) {
    if (!_pages.removeOne(page)) {
        return;
    }
    _restacking = true;
    if (!destroyed) {
        // A destroyed page has left the layout by itself; a hidden one stays a hidden child.
        page->removeEventFilter(this);
        _stack->removeWidget(page);
    }
    QWidget* top = pushedPage();
    _stack->setCurrentWidget(top ? top : _screen);
    _restacking = false;
    if (top) {
        top->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QShortcut* shortcut : std::as_const(_shortcuts)) {
        shortcut->setEnabled(true);
    }
    setFocusPolicy(Qt::StrongFocus);
    QWidget* focus = _focusBeforePage && _focusBeforePage->isVisible() ? _focusBeforePage.data() : this;
    _focusBeforePage = nullptr;
    focus->setFocus(Qt::OtherFocusReason);
}

void HomeShell::_select(int index) {
    if (const std::optional<Pane> pane = paneAt(index)) {
        _options.panes->select(*pane);
    }
}

QCoro::Task<void> HomeShell::_refresh() {
    // The home pane's own loads wait for the history: they run only if it is still shown by then.
    QPointer<PaneSelection> panes(_options.panes.get());
    return panes::refreshPane(_controller, _options.panes->current(),
                              [panes](Pane pane) { return panes && panes->current() == pane; });
}

void HomeShell::_applyLayout(bool wide) {
    _wide = wide;
    _rail->setVisible(wide);
    _railDivider->setVisible(wide);
    _bottomBar->setVisible(!wide);
    if (auto* aware = dynamic_cast<WideLayoutAware*>(_pane)) {
        aware->setWideLayout(wide);
    }
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A child that was never shown has no real size yet (the layout sets it when it shows).
    if (!isWindow() && !isVisible()) {
        return;
    }
    const bool wide = width() >= kWideBreakpoint;
    if (wide != _wide) {
        _applyLayout(wide);
    }
}

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (isWindow() && (width() >= kWideBreakpoint) != _wide) {
        _applyLayout(width() >= kWideBreakpoint);
    }
    // The shell takes the keyboard focus, so that its shortcuts work at once.
    QPointer<HomeShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->isAncestorOf(QApplication::focusWidget())) {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

void HomeShell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _renderIcons();
    }
    QWidget::changeEvent(event);
}

void HomeShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TidewickTokens::of(this).background);
}

void HomeShell::_chooseDeliveryMode(DeliveryMode mode) {
    _runAction(_controller.setDeliveryMode(mode));
    // The check mark follows the controller, also when nothing changed.
    _render();
}

void HomeShell::_runAction(QCoro::Task<void> task) {
    startDetached(_guarded(std::move(task)));
}

QCoro::Task<void> HomeShell::_guarded(QCoro::Task<void> task) {
    QPointer<HomeShell> self(this);
    UiSeams* seams = _seams;
    ReceiverController* controller = &_controller;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        if (self) {
            const QString text =
                controller->errorMessage().isEmpty() ? errorText(error) : controller->errorMessage();
            seams->showSnackBar(self, text);
        }
    }
}

QCoro::Task<void> HomeShell::_rebind() {
    QPointer<HomeShell> self(this);
    UiSeams* seams = _seams;
    ReceiverController* controller = &_controller;
    auto asking = seams->confirm(
        this, {.title = QStringLiteral("重新绑定终端"),
               .text = QStringLiteral(
                   "将断开当前 WebSocket 并清除本机终端凭证（terminal_id / secret）。服务端上的终端记"
                   "录不会被删除，您可用新的匹配码重新绑定，也可在绑定页修改服务端地址。"),
               .cancelLabel = QStringLiteral("取消"),
               .confirmLabel = QStringLiteral("确认重新绑定")});
    const bool yes = co_await std::move(asking);
    if (!yes || !self) {
        co_return;
    }
    try {
        auto reset = controller->resetEnrollment();
        co_await std::move(reset);
    } catch (const std::exception& error) {
        if (self) {
            seams->showSnackBar(self, errorText(error));
        }
    }
}

} // namespace tidewick
