// The environment snapshot, the platform choice and the Linux secret protector.
#include "core/secret_protector.h"
#include "platform/desktop_delivery_processor.h"
#include "test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace tidewick;

TEST(DesktopEnvironment, KeepsTheDeliveryVariablesOfTheSnapshot) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND"), QStringLiteral(" x11 "));
    environment.insert(QStringLiteral("TIDEWICK_YDOTOOL_SOCKET"), QStringLiteral("/run/ydotool.sock"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7"));
    const DesktopEnvironment snapshot = DesktopEnvironment::fromEnvironment(environment);
    // The spaces around the value are dropped, so " x11 " is read as "x11".
    EXPECT_EQ(snapshot.clipboardBackend(), QStringLiteral("x11"));
    EXPECT_EQ(snapshot.ydotoolSocket(), QStringLiteral("/run/ydotool.sock"));
    EXPECT_EQ(snapshot.display(), QStringLiteral(":7"));
    EXPECT_EQ(snapshot.waylandDisplay(), QString());

    // A snapshot: later changes of the process environment do not reach it.
    qputenv("TIDEWICK_YDOTOOL_SOCKET", "/before");
    // Taken between the two qputenv calls, so it must hold "/before" even though the variable
    // reads "/after" when it is checked.
    const DesktopEnvironment current = DesktopEnvironment::current();
    qputenv("TIDEWICK_YDOTOOL_SOCKET", "/after");
    EXPECT_EQ(current.ydotoolSocket(), QStringLiteral("/before"));
    EXPECT_EQ(DesktopDeliveryProcessor(current).environment(), current);
    // The variable belongs to the whole process and would otherwise reach later tests that read
    // the current environment.
    qunsetenv("TIDEWICK_YDOTOOL_SOCKET");
}

#ifndef Q_OS_WIN
// (Windows has one delivery and reads no backend variable.)
TEST(DesktopDeliveryProcessor, UnknownClipboardBackendFailsClearly) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND"), QStringLiteral("wl-clipboard"));
    // Made outside the try block: an unknown backend must not make the constructor throw, only
    // process().
    DesktopDeliveryProcessor processor(DesktopEnvironment::fromEnvironment(environment));
    try {
        test::runTask(processor.process(QStringLiteral("text"), 1, DeliveryOptions{}));
        FAIL() << "no exception";
    } catch (const DeliveryException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("不支持的剪贴板后端 TIDEWICK_CLIPBOARD_BACKEND=wl-clipboard"));
    }
}

// The session type and the path named at start-up, for the sessions that need no compositor to tell.
TEST(DesktopDeliveryProcessor, StartupLinesNameTheSessionAndThePath) {
    struct Case {
        // Each entry is split at its first "=" in the loop below.
        QStringList variables; // NAME=value
        QStringList lines;
    };
    const QString x11 = QStringLiteral("投递方式: X11 剪贴板 + XTEST 按键");
    // The tests' session bus leads nowhere.
    const QString noBus = QStringLiteral("无障碍总线: 不可用（没有会话总线），无法确认焦点控件是否可编辑");
    // The first case has no session type, so DISPLAY alone must lead to x11; the second shows that
    // the type is reported in lower case. With nothing set the type is unknown, yet the X11 path
    // is still named. The unknown backend, on which process() throws, is only reported here, and
    // the line about the accessibility bus is then left out.
    const QList<Case> cases = {
        {{QStringLiteral("DISPLAY=:3")}, {QStringLiteral("会话类型: x11"), x11, noBus}},
        {{QStringLiteral("XDG_SESSION_TYPE=X11"), QStringLiteral("DISPLAY=:3")},
         {QStringLiteral("会话类型: x11"), x11, noBus}},
        // Forced onto X11 on a Wayland session (XWayland only).
        {{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND=x11")},
         {QStringLiteral("会话类型: wayland"), x11, noBus}},
        {{}, {QStringLiteral("会话类型: 未知"), x11, noBus}},
        {{QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND=wl-clipboard"), QStringLiteral("DISPLAY=:3")},
         {QStringLiteral("会话类型: x11"),
          QStringLiteral("投递方式: 无（不支持的剪贴板后端 TIDEWICK_CLIPBOARD_BACKEND=wl-clipboard）")}},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        // The name is the part before the first "=" and the value all that follows, further "="
        // included: "DISPLAY=:3" gives "DISPLAY" and ":3".
        for (const QString& variable : c.variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        const DesktopEnvironment snapshot = DesktopEnvironment::fromEnvironment(environment);
        DesktopDeliveryProcessor processor(snapshot);
        // Compares the complete list, so a missing, extra or reordered line fails the case.
        EXPECT_EQ(test::runTask(processor.startupReport()), c.lines) << c.variables.join(u' ').toStdString();
    }
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The session type alone is enough for a Wayland session; WAYLAND_DISPLAY is not set here.
    EXPECT_TRUE(DesktopEnvironment::fromEnvironment(wayland).isWaylandSession());
    // Removes the session type, so that the next check rests on DISPLAY alone.
    wayland.clear();
    wayland.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    EXPECT_FALSE(DesktopEnvironment::fromEnvironment(wayland).isWaylandSession());
}
#endif

TEST(PlatformSecretProtector, StoredFormGivesBackTheCredential) {
    const auto protector = platformSecretProtector();
    ASSERT_TRUE(protector);
    const QString stored = protector->protect(QStringLiteral("s3cr3t-凭据"));
    // A protector may hand back a form that it does not count as protected. That form is compared
    // as it stands, and unprotect() is called only for one that isProtected() accepts.
    const QString back = protector->isProtected(stored) ? protector->unprotect(stored) : stored;
    EXPECT_EQ(back, QStringLiteral("s3cr3t-凭据"));
#ifdef Q_OS_WIN
    // On Windows always the user-scoped data protection, never the credential itself.
    EXPECT_TRUE(protector->isProtected(stored));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("dpapi:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cr3t")));
#endif
}
