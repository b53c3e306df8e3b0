// The enrollment page: pairing against the stand-in service, validation and service errors shown in
// the card and as a snack-bar message, the busy button, fields that survive redraws, screenshots.

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "controller_test_access.h"
#include "core/errors.h"
#include "home_shell_test_support.h"
#include "screenshot.h"
#include "ui/shell/login_page.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tidewick;
using namespace tidewick::test;

namespace {

// Tests work in one of two ways: makeApp() puts the page inside the program's window, where a
// change of screen can be seen, while the others build an EnrollmentPage of their own and hand it
// &seams, so that its messages can be read back as data.
class EnrollmentPageTest : public PagesTest {
protected:
    // The program's shell on the window, choosing its screens with the standard factories.
    ReceiverDesktopApp& makeApp() {
        window.prepare(QStringLiteral("潮汐灯芯接收端"));
        ReceiverDesktopApp::Options options;
        // With no transition time a test has no theme animation to wait for, and the empty
        // endProcess keeps the shell from ending the test program.
        options.themeAnimationMs = 0;
        options.endProcess = [] {};
        app = std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, ThemeMode::Light, window, options);
        window.show();
        return *app;
    }

    // Null both for an empty window and for another screen, so callers assert on the result before
    // using it.
    EnrollmentPage* shownPage() { return qobject_cast<EnrollmentPage*>(window.content()); }

    void TearDown() override {
        // The shell and the page it left in the window both work on f.controller, so they go
        // before the base class's TearDown gets its turn.
        app.reset();
        window.setContent(nullptr);
        PagesTest::TearDown();
    }

    // Declared before app, which is built on it: members are destroyed in reverse order, so the
    // window outlasts the app even without TearDown.
    MainWindow window;
    std::unique_ptr<ReceiverDesktopApp> app;
};

// Replaces the field's text with key events rather than setText(), so the page sees what a user's
// typing would cause. An empty text sends no keys after the Delete and so just clears the field.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

} // namespace

TEST_F(EnrollmentPageTest, PairsWithTheServiceAndMakesWayForTheHomeShell) {
    f.load();
    auto& shell = makeApp();
    ASSERT_EQ(shell.currentScreen(), ReceiverDesktopApp::Screen::Enrollment);
    EnrollmentPage* page = shownPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->serverField()->text(), defaultServerUrl()); // a first start
    EXPECT_EQ(page->terminalLabel()->text(), QStringLiteral("终端 ID：首次绑定后生成"));
    EXPECT_TRUE(page->errorLabel()->isHidden());

    const QString code = service.createPairingCode();
    // Blanks and a final slash are the controller's to trim: the page hands the texts as typed.
    typeInto(page->serverField(), QStringLiteral("  ") + serviceUrl() + QStringLiteral("/ "));
    typeInto(page->codeField(), code);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    // In flight: busy label, no second press.
    EXPECT_TRUE(f.controller->enrolling());
    EXPECT_EQ(page->submitButton()->text(), QStringLiteral("绑定中…"));
    EXPECT_FALSE(page->submitButton()->isEnabled());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return shell.currentScreen() == ReceiverDesktopApp::Screen::Home; }));
    EXPECT_EQ(window.content()->objectName(), QStringLiteral("homeShell"));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/terminals/register")), 1);
    EXPECT_TRUE(service.terminalIds().contains(f.controller->config().terminalId));
    EXPECT_EQ(f.controller->config().serverUrl, serviceUrl());
    EXPECT_TRUE(seams.snackBars().isEmpty());
}

TEST_F(EnrollmentPageTest, EmptyCodeIsShownInTheCardAndTheSnackBar) {
    f.load();
    EnrollmentPage page(*f.controller, &seams);
    page.resize(900, 700);
    page.show();
    typeInto(page.serverField(), serviceUrl());
    // Blanks rather than an empty field: they must be refused as empty, yet still be in the field
    // afterwards.
    typeInto(page.codeField(), QStringLiteral("   "));
    QTest::mouseClick(page.submitButton(), Qt::LeftButton);

    // The message may come after the click has returned, so the event loop has to run before the
    // page is examined.
    EXPECT_TRUE(waitUntil([&] { return !seams.snackBars().isEmpty(); }));
    EXPECT_EQ(seams.snackBarTexts(), QStringList{QStringLiteral("匹配码不能为空")});
    EXPECT_EQ(seams.snackBars().constFirst().durationMs, UiSeams::kSnackBarMs);
    EXPECT_FALSE(page.errorLabel()->isHidden());
    EXPECT_EQ(page.errorLabel()->text(), QStringLiteral("匹配码不能为空"));
    // No register request means that the code was refused before anything went to the service.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/terminals/register")), 0);
    EXPECT_TRUE(page.submitButton()->isEnabled());
    EXPECT_EQ(page.submitButton()->text(), QStringLiteral("完成绑定"));
    // Failure leaves both fields as they were.
    EXPECT_EQ(page.serverField()->text(), serviceUrl());
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("   "));
}

TEST_F(EnrollmentPageTest, TheProgramsSnackBarShowsAtTheBottomOfTheWindow) {
    f.load();
    // The message now becomes a widget, so this test looks for it in the window instead of asking
    // seams.
    installUiSeams(nullptr); // the real seams
    makeApp();
    EnrollmentPage* page = shownPage();
    ASSERT_NE(page, nullptr);
    // The code field is empty too, so the message about the address also shows that the address is
    // checked first.
    typeInto(page->serverField(), QString());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !visibleSnackBarText(page).isEmpty(); }));
    EXPECT_EQ(visibleSnackBarText(page), QStringLiteral("服务端地址不能为空"));
    QWidget* bar = visibleSnackBar(page);
    EXPECT_TRUE(bar->isVisible());
    // The bar is a direct child of the window, so its geometry is in window coordinates and can be
    // compared with the window's height.
    EXPECT_GT(bar->geometry().top(), window.height() / 2);
    EXPECT_LE(bar->geometry().bottom(), window.height());
    saveScreenshot(&window, QStringLiteral("enrollment_snackbar_light"));
    // A second failure replaces the message instead of stacking another.
    typeInto(page->serverField(), serviceUrl());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleSnackBarText(page) == QStringLiteral("匹配码不能为空"); }));
    // A replaced bar may still be waiting for its deferred delete. Running those deletes now keeps
    // it out of the count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("twSnackBar"), Qt::FindDirectChildrenOnly).size(),
              1);
}

TEST_F(EnrollmentPageTest, ServiceRefusalKeepsThePageWithItsError) {
    f.load();
    EnrollmentPage page(*f.controller, &seams);
    page.show();
    typeInto(page.serverField(), serviceUrl());
    typeInto(page.codeField(), QStringLiteral("not-a-code"));
    QTest::mouseClick(page.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !seams.snackBars().isEmpty(); }));
    const QString error = f.controller->errorMessage();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(seams.snackBarTexts(), QStringList{error});
    EXPECT_EQ(page.errorLabel()->text(), error);
    EXPECT_TRUE(page.submitButton()->isEnabled());
    EXPECT_EQ(page.submitButton()->text(), QStringLiteral("完成绑定"));
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("not-a-code"));
    EXPECT_FALSE(f.controller->config().registered);
}

TEST_F(EnrollmentPageTest, UnreachableServiceIsReported) {
    f.load();
    EnrollmentPage page(*f.controller, &seams);
    page.show();
    // A loopback port where no listener is expected, so the failure needs no outside network.
    typeInto(page.serverField(), QStringLiteral("http://127.0.0.1:9"));
    typeInto(page.codeField(), QStringLiteral("123456"));
    QTest::mouseClick(page.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !seams.snackBars().isEmpty(); }, tidewick::test::kPatienceMs));
    // The rest of the message after this prefix is left open and is printed if the check fails.
    EXPECT_TRUE(seams.snackBarTexts().constFirst().startsWith(QStringLiteral("无法连接服务端：")))
        << seams.snackBarTexts().constFirst().toStdString();
    EXPECT_TRUE(page.submitButton()->isEnabled());
}

TEST_F(EnrollmentPageTest, EnterInAFieldDoesNotSubmit) {
    f.load();
    EnrollmentPage page(*f.controller, &seams);
    page.show();
    // The code is left empty so that a submission would betray itself: it would fail validation,
    // setting the controller's error and raising a snack bar.
    typeInto(page.codeField(), QString());
    QTest::keyClick(page.codeField(), Qt::Key_Return);
    QTest::keyClick(page.serverField(), Qt::Key_Enter);
    // Gives a message that arrives late the time to show up before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(f.controller->errorMessage().isEmpty());
    EXPECT_TRUE(seams.snackBars().isEmpty());
}

TEST_F(EnrollmentPageTest, TypingSurvivesControllerRedraws) {
    f.load();
    makeApp();
    EnrollmentPage* page = shownPage();
    ASSERT_NE(page, nullptr);
    QApplication::setActiveWindow(&window);
    typeInto(page->serverField(), QStringLiteral("http://relay.example"));
    typeInto(page->codeField(), QStringLiteral("ab"));
    QTest::keyClick(page->codeField(), Qt::Key_Left);
    ASSERT_TRUE(page->codeField()->hasFocus());
    // Log lines, status changes and a failed validation all redraw the page.
    for (int i = 0; i < 5; ++i) {
        f.controller->log(LogLevel::Info, QStringLiteral("line %1").arg(i));
    }
    ReceiverControllerTestAccess::setStatus(*f.controller, QStringLiteral("连接中"),
                                            {.stage = SessionStage::Connecting});
    EXPECT_EQ(shownPage(), page);
    EXPECT_EQ(page->serverField()->text(), QStringLiteral("http://relay.example"));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("ab"));
    EXPECT_TRUE(page->codeField()->hasFocus());
    EXPECT_EQ(page->codeField()->cursorPosition(), 1);
    QTest::keyClicks(page->codeField(), QStringLiteral("X"));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("aXb"));
}

TEST_F(EnrollmentPageTest, AfterRePairingTheAddressStaysAndTheIdentifierIsGone) {
    f.writeConfig(AgentConfig{QStringLiteral("https://relay.example:8443"), QStringLiteral("terminal-one"),
                              QStringLiteral("secret-one"), true, DeliveryMode::ManualCopy});
    f.load();
    {
        // While paired the identifier is shown as it is.
        EnrollmentPage page(*f.controller, &seams);
        EXPECT_EQ(page.terminalLabel()->text(), QStringLiteral("终端 ID：terminal-one"));
    }
    runTask(f.controller->resetEnrollment());
    EnrollmentPage page(*f.controller, &seams);
    EXPECT_EQ(page.serverField()->text(), QStringLiteral("https://relay.example:8443"));
    EXPECT_EQ(page.terminalLabel()->text(), QStringLiteral("终端 ID：首次绑定后生成"));
    EXPECT_TRUE(page.codeField()->text().isEmpty());
    EXPECT_EQ(page.codeField()->placeholderText(), QStringLiteral("输入发送端生成的匹配码"));
    EXPECT_EQ(page.serverField()->placeholderText(), defaultServerUrl());
    EXPECT_EQ(page.codeField()->echoMode(), QLineEdit::Normal);
}

TEST_F(EnrollmentPageTest, Screenshots) {
    f.load();
    // An error to show in the card.
    EXPECT_THROW(runTask(f.controller->enroll(QString(), QStringLiteral("https://relay.example"))),
                 ReceiverException);
    for (const auto brightness : {ThemeBrightness::Light, ThemeBrightness::Dark}) {
        applyTestTheme(brightness);
        const QString theme =
            brightness == ThemeBrightness::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const QSize size : {QSize(1180, 760), QSize(760, 560)}) {
            // A new page for each theme and size, four pictures in all, from enrollment_light_wide
            // to enrollment_dark_narrow.
            EnrollmentPage page(*f.controller, &seams);
            page.codeField()->setText(QStringLiteral("483920"));
            page.resize(size);
            page.show();
            const QString width = size.width() >= 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
            EXPECT_FALSE(
                saveScreenshot(&page, QStringLiteral("enrollment_%1_%2").arg(theme, width)).isEmpty());
        }
    }
    // The loop ends on the dark theme, which would otherwise stay in force for the tests that
    // follow.
    applyTestTheme(ThemeBrightness::Light);
}
