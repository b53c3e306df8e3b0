// The real program as a screen reader meets it: tidewick_desktop, paired with the stand-in service,
// on an Xvfb with the accessibility bus of its private session bus; the tree it publishes is walked
// over that bus (accessibility_tree.py, python3-pyatspi). Every destination of the navigation rail
// and every button of the header is a push button with a Chinese name; the home pane's status cards
// that open a pane are push buttons named by what they open, the header's tips links are links.

#include "core/desktop_store.h"
#include "core/models.h"
#include "dev_service.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

struct Node {
    int depth = 0;
    QString role;
    QString name;
};

bool hasChinese(const QString& s) {
    return std::any_of(s.begin(), s.end(),
                       [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// Ends the process it holds (one this test started) when it goes.
struct Child : QProcess {
    ~Child() override {
        // Asked to end first: the bus launcher then ends the bus it started.
        if (state() != QProcess::NotRunning) {
            terminate();
            if (!waitForFinished(5000)) {
                kill();
                waitForFinished(test::kPatienceMs);
            }
        }
    }
};

} // namespace

TEST(AccessibilityTree, RailHeaderAndStatusCardButtonsAndTipsLinksHaveRolesAndChineseNames) {
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under scripts/with-xvfb";
    ASSERT_FALSE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "run under scripts/with-dbus";

    devservice::DevService service(devservice::DevServiceOptions{.port = 0});
    ASSERT_NE(service.start(), 0) << service.errorString().toStdString();
    const QString terminal = u"a11yterminal00001"_s, secret = u"s"_s.repeated(48);
    service.registerTerminal(terminal, secret);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        FileReceiverStore store(dir.filePath(u".config/tidewick"_s));
        QCoro::waitFor(store.saveConfig(
            AgentConfig{service.baseUrl().toString(), terminal, secret, true, DeliveryMode::ManualCopy}));
    }

    Child launcher;
    launcher.setProgram(u"/usr/libexec/at-spi-bus-launcher"_s);
    launcher.setArguments({u"--launch-immediately"_s});
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher.start();
    ASSERT_TRUE(launcher.waitForStarted(test::kPatienceMs)) << "at-spi2-core is missing";

    QDir().mkpath(dir.filePath(u"xdg"_s));
    QProcessEnvironment env = test::isolatedEnvironment(dir.filePath(u"home"_s));
    env.insert(u"USERPROFILE"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"xdg"_s));
    env.insert(u"DISPLAY"_s, qEnvironmentVariable("DISPLAY"));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Qt publishes its tree once an assistive technology is said to be running; this asks for it.
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    env.remove(u"TIDEWICK_SERVER"_s);
    Child receiver;
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(QStringLiteral(TIDEWICK_RECEIVER_EXE), {});
    ASSERT_TRUE(receiver.waitForStarted(test::kPatienceMs));
    // Paired: the home shell is shown once its session is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.openSocketCount(terminal) > 0; }, test::kPatienceMs));

    Child walker;
    walker.setProcessEnvironment(env);
    walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    walker.start(QStringLiteral(TIDEWICK_ACCESSIBILITY_TREE),
                 {QString::number(receiver.processId()), u"30"_s});
    ASSERT_TRUE(walker.waitForStarted(test::kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return walker.state() == QProcess::NotRunning; }, test::kPatienceMs));
    const QString out = QString::fromUtf8(walker.readAllStandardOutput());
    ASSERT_EQ(walker.exitCode(), 0) << out.toStdString();

    QList<Node> nodes;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() == 3) {
            nodes.append({f[0].toInt(), f[1], f[2]});
        }
    }
    std::printf("the program published %d objects\n", static_cast<int>(nodes.size()));
    const auto rolesOf = [&](const QString& name) {
        QStringList roles;
        for (const Node& n : nodes) {
            if (n.name == name) {
                roles.append(n.role);
            }
        }
        return roles;
    };
    const QStringList rail = {u"首页"_s, u"消息"_s, u"下发"_s, u"日志"_s,
                              u"反馈"_s, u"帮助"_s, u"下载"_s, u"会员"_s};
    const QStringList header = {u"刷新当前视图"_s, u"终端与绑定"_s, u"本地粘贴模式"_s, u"清除错误提示"_s};
    for (const QString& name : rail + header) {
        EXPECT_TRUE(rolesOf(name).contains(u"push button"_s))
            << name.toStdString() << " is " << rolesOf(name).join(u", "_s).toStdString() << "\n"
            << out.toStdString();
    }
    // The status cards that open a pane, named by that and by their state ("打开消息（消息总数：0）").
    for (const QString& opens :
         {u"打开消息（消息总数："_s, u"打开日志（日志总数："_s, u"打开会员（会员等级："_s}) {
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                [&](const Node& n) {
                                    return n.role == u"push button" && n.name.startsWith(opens) &&
                                           n.name.endsWith(u"）");
                                }))
            << opens.toStdString() << "\n"
            << out.toStdString();
    }
    for (const QString& link :
         {u"微信输入法"_s, u"豆包输入法"_s, u"官网下载"_s, u"会员如有功能扩展需求 请联系客服"_s}) {
        EXPECT_TRUE(rolesOf(link).contains(u"link"_s))
            << link.toStdString() << " is " << rolesOf(link).join(u", "_s).toStdString() << "\n"
            << out.toStdString();
    }
    // The theme button is named by what it does now ("主题：…").
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const Node& n) {
        return n.role == u"push button" && n.name.startsWith(u"主题：");
    }));
    // No push button anywhere in the window is nameless or named in another language only.
    for (const Node& n : nodes) {
        if (n.role == u"push button") {
            EXPECT_TRUE(hasChinese(n.name)) << "push button \"" << n.name.toStdString() << "\"";
        }
    }
}
