#pragma once

// Shared pieces of the downlink, membership, download and feedback pane tests: a controller paired
// with the stand-in service (or with a scripted server for answers the stand-in never gives), a
// themed host window, the opened-URL recorder and input helpers.

#include "controller_fixture.h"
#include "dev_service.h"
#include "receiver/receiver_controller.h"
#include "screenshot.h"
#include "scripted_server.h"
#include "ui/theme/tidewick_theme.h"
#include "ui_seams.h"
#include "wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tidewick::test {

inline const QString kTerminal = QStringLiteral("term-panes-b");
inline const QString kSecret = QStringLiteral("panes-b-secret");

inline void useTheme(ThemeBrightness brightness) {
    applyTidewickTheme(qApp, buildTidewickTheme(brightness));
}

inline void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The stand-in service on 127.0.0.1 with one registered terminal.
struct Service {
    devservice::DevService service{devservice::DevServiceOptions{.port = 0}};
    Service() {
        const quint16 port = service.start();
        EXPECT_NE(port, 0) << service.errorString().toStdString();
        service.registerTerminal(kTerminal, kSecret);
    }
    QString url() const { return service.baseUrl().toString(); }
};

// No request limit in reach: a held answer may wait as long as a test wants.
inline ControllerTimings patientTimings() {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.requestLimit = std::chrono::minutes(5);
    return t;
}

// A controller on a temporary folder, loaded with the given address; paired unless told otherwise.
struct Receiver {
    ControllerFixture f;
    ReceiverController& c = *f.controller;

    explicit Receiver(const QString& serverUrl, bool paired = true,
                      ControllerTimings timings = ControllerFixture::fastTimings())
        : f(timings) {
        f.writeConfig(paired ? AgentConfig{serverUrl, kTerminal, kSecret, true, DeliveryMode::AutoPaste}
                             : AgentConfig{serverUrl, QString(), QString(), false, DeliveryMode::AutoPaste});
        f.load();
    }
    void run(QCoro::Task<void> task) { runTask(std::move(task)); }
};

// Membership and plan answers in the service's JSON form, for the scripted server.
inline QByteArray planJson(const QString& code, const QString& name, qint64 monthly, qint64 yearly,
                           bool upload, bool downlink, qint64 bodyLimit = 500, qint64 ai = 0) {
    return QStringLiteral(R"({"code":"%1","name":"%2","monthly_price_cents":%3,"yearly_price_cents":%4,)"
                          R"("daily_message_limit":100,"message_body_limit":%5,"terminal_limit":3,)"
                          R"("allow_upload":%6,"allow_downlink":%7,"allow_exclusive_support":false,)"
                          R"("allow_priority_custom":false,"ai_optimize_char_limit":%8,)"
                          R"("monthly_traffic_bytes":1073741824})")
        .arg(code, name)
        .arg(monthly)
        .arg(yearly)
        .arg(bodyLimit)
        .arg(upload ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(downlink ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(ai)
        .toUtf8();
}

inline QByteArray membershipJson(const QString& code, const QString& name, bool upload, bool downlink,
                                 qint64 bodyLimit, qint64 ai = 0, qint64 periodStart = 0,
                                 qint64 periodEnd = 0) {
    return QStringLiteral(
               R"({"membership":{"plan_code":"%1","plan_name":"%2","daily_message_limit":100,)"
               R"("message_body_limit":%3,"terminal_limit":3,"allow_upload":%4,"allow_downlink":%5,)"
               R"("ai_optimize_char_limit":%6,"period_start":%7,"period_end":%8,)"
               R"("message_used_today":3,"message_uplink_today":2,"message_downlink_today":1}})")
        .arg(code, name)
        .arg(bodyLimit)
        .arg(upload ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(downlink ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(ai)
        .arg(periodStart)
        .arg(periodEnd)
        .toUtf8();
}

// A scripted server answering the membership calls with the given plans and membership.
struct ScriptedAccount {
    ScriptedServer server;
    ScriptedAccount(const QList<QByteArray>& plans, const QByteArray& membership) {
        EXPECT_NE(server.start(), 0);
        QByteArray list = "{\"plans\":[";
        for (int i = 0; i < plans.size(); ++i) {
            list += (i ? "," : "") + plans[i];
        }
        list += "]}";
        server.answerJson("GET", QStringLiteral("/api/membership/plans"), 200, list);
        server.answerJson("GET", QStringLiteral("/api/agent/membership"), 200, membership);
        server.answerJson("GET", QStringLiteral("/api/agent/mobile-inbox"), 200, R"({"items":[],"total":0})");
        server.answerJson(
            "GET", QStringLiteral("/api/agent/usage/stats"), 200,
            R"({"stats":{"uplink_count":12,"downlink_count":3,"attachment_bytes":1536,)"
            R"("uplink_attachment_bytes":1024,"downlink_attachment_bytes":512,"bandwidth_bytes":2048}})");
    }
    QString url() const { return server.baseUrl(); }
};

// A themed top-level window holding one pane, shown on the offscreen platform.
struct PaneHost {
    QWidget window;
    explicit PaneHost(int width = 1100, int height = 800) {
        if (!qApp->property("_tidewickTokens").isValid()) {
            useTheme(ThemeBrightness::Light);
        }
        window.setProperty("twRole", QStringLiteral("page"));
        window.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        window.resize(width, height);
    }
    template <typename T> T* hold(T* widget) {
        window.layout()->addWidget(widget);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        return widget;
    }
};

inline void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    // A list's rows appear a moment after their data (the list takes over from the skeleton).
    ASSERT_TRUE(tidewick::test::waitUntil([w] { return w->isVisible(); }));
    ASSERT_TRUE(w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

// Types text as key presses carrying the text (QTest::keyClicks takes ASCII only).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        if (ch == u'\n') {
            QTest::keyClick(w, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
    settle();
}

// Records the web addresses the panes ask the system to open (instead of starting a browser).
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Saves the screenshot and checks that it was written.
inline void shoot(QWidget* widget, const QString& name) {
    settle();
    EXPECT_FALSE(saveScreenshot(widget, name).isEmpty()) << name.toStdString();
}

} // namespace tidewick::test
