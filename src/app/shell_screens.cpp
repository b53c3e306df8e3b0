#include "app/shell_screens.h"

#include "api/tidewick_api.h"
#include "app/receiver_desktop_app.h"
#include "theme/tidewick_theme.h"
#include "util/formatters.h"
#include "widgets/tw_controls.h"
#include "widgets/tw_icons.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewick {

namespace {

// Stand-in pages until the enrollment page and the home shell are built: they show the
// controller's state and nothing else.
class PlainStatusPage final : public QWidget {
public:
    PlainStatusPage(ReceiverController& controller, ReceiverDesktopApp* shell) : _controller(controller) {
        setProperty("twRole", QStringLiteral("page"));
        setAttribute(Qt::WA_StyledBackground);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(32, 32, 32, 32);
        auto* card = new QFrame(this);
        card->setProperty("twRole", QStringLiteral("card"));
        card->setMinimumWidth(440);
        card->setMaximumWidth(560);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("潮汐灯芯接收端"), card);
        title->setProperty("twRole", QStringLiteral("heading"));
        column->addWidget(title);
        _stage = new QLabel(card);
        _stage->setProperty("twRole", QStringLiteral("title"));
        _server = new QLabel(card);
        _server->setProperty("twRole", QStringLiteral("secondary"));
        _event = new QLabel(card);
        _event->setProperty("twRole", QStringLiteral("secondary"));
        _event->setWordWrap(true);
        _messages = new QLabel(card);
        for (auto* l : {_stage, _server, _event, _messages}) {
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(l);
        }
        if (shell) {
            auto* theme = new QPushButton(card);
            setTwButtonStyle(theme, TwButtonStyle::CompactOutlined);
            theme->setObjectName(QStringLiteral("themeButton"));
            QPointer<ReceiverDesktopApp> guard(shell);
            connect(theme, &QPushButton::clicked, this, [guard] {
                if (guard) {
                    guard->cycleThemeMode();
                }
            });
            const auto label = [theme](ThemeMode mode) {
                theme->setText(mode == ThemeMode::Light  ? QStringLiteral("浅色")
                               : mode == ThemeMode::Dark ? QStringLiteral("深色")
                                                         : QStringLiteral("跟随系统"));
            };
            label(shell->themeMode());
            connect(shell, &ReceiverDesktopApp::themeModeChanged, theme, label);
            column->addWidget(theme, 0, Qt::AlignLeft);
        }
        outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        outer->addStretch(1);
        _listener = controller.addListener([this] { _render(); });
        _render();
    }
    ~PlainStatusPage() override { _controller.removeListener(_listener); }

private:
    void _render() {
        const auto& status = _controller.status();
        _stage->setText(stageLabel(status.stage()));
        _server->setText(status.serverUrl());
        _event->setText(status.lastEvent());
        _messages->setText(QStringLiteral("消息 %1 条").arg(_controller.messages().size()));
    }

    ReceiverController& _controller;
    ReceiverController::ListenerId _listener = 0;
    QLabel* _stage = nullptr;
    QLabel* _server = nullptr;
    QLabel* _event = nullptr;
    QLabel* _messages = nullptr;
};

} // namespace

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
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

ShellScreens ShellScreens::standard() {
    ShellScreens screens;
    screens.loading = [] { return createLoadingPage(); };
    screens.enrollment = [](ReceiverController& controller) -> QWidget* {
        auto* page = new PlainStatusPage(controller, nullptr);
        page->setObjectName(QStringLiteral("enrollmentPage"));
        return page;
    };
    screens.home = [](ReceiverController& controller, ReceiverDesktopApp& shell) -> QWidget* {
        auto* page = new PlainStatusPage(controller, &shell);
        page->setObjectName(QStringLiteral("homeShell"));
        return page;
    };
    return screens;
}

} // namespace tidewick
