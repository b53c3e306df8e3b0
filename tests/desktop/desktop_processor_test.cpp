// The environment snapshot, the platform choice and the Linux secret protector.
#include "desktop/desktop_delivery_processor.h"
#include "desktop/secret_protector.h"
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
    EXPECT_EQ(snapshot.clipboardBackend(), QStringLiteral("x11"));
    EXPECT_EQ(snapshot.ydotoolSocket(), QStringLiteral("/run/ydotool.sock"));
    EXPECT_EQ(snapshot.display(), QStringLiteral(":7"));
    EXPECT_EQ(snapshot.waylandDisplay(), QString());

    // A snapshot: later changes of the process environment do not reach it.
    qputenv("TIDEWICK_YDOTOOL_SOCKET", "/before");
    const DesktopEnvironment current = DesktopEnvironment::current();
    qputenv("TIDEWICK_YDOTOOL_SOCKET", "/after");
    EXPECT_EQ(current.ydotoolSocket(), QStringLiteral("/before"));
    EXPECT_EQ(DesktopDeliveryProcessor(current).environment(), current);
    qunsetenv("TIDEWICK_YDOTOOL_SOCKET");
}

#ifndef Q_OS_WIN
// (Windows has one delivery and reads no backend variable.)
TEST(DesktopDeliveryProcessor, UnknownClipboardBackendFailsClearly) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND"), QStringLiteral("wl-clipboard"));
    DesktopDeliveryProcessor processor(DesktopEnvironment::fromEnvironment(environment));
    try {
        test::runTask(processor.process(QStringLiteral("text"), 1, DeliveryOptions{}));
        FAIL() << "no exception";
    } catch (const DeliveryException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("不支持的剪贴板后端 TIDEWICK_CLIPBOARD_BACKEND=wl-clipboard"));
    }
}
#endif

TEST(PlatformSecretProtector, StoredFormGivesBackTheCredential) {
    const auto protector = platformSecretProtector();
    ASSERT_TRUE(protector);
    const QString stored = protector->protect(QStringLiteral("s3cr3t-凭据"));
    // A protector may hand the credential back unmarked, so unprotect() is called only on a form
    // it recognises as its own. Either way the round trip must give the same text, non-ASCII
    // characters included.
    const QString back = protector->isProtected(stored) ? protector->unprotect(stored) : stored;
    EXPECT_EQ(back, QStringLiteral("s3cr3t-凭据"));
#ifdef Q_OS_WIN
    // On Windows always the user-scoped data protection, never the credential itself.
    EXPECT_TRUE(protector->isProtected(stored));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("dpapi:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cr3t")));
#endif
}
