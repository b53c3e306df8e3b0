#pragma once

// Shared set-up of the enrollment page and home shell tests: a controller on a temporary folder,
// the stand-in service on a free port, the theme, the application icon and recording seams.

#include "controller_fixture.h"
#include "dev_service.h"
#include "receiver/receiver_controller.h"
#include "ui/theme/tidewick_theme.h"
#include "ui_seams.h"

#include <QApplication>
#include <QIcon>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tidewick::test {

inline void applyTestTheme(ThemeBrightness brightness) {
    applyTidewickTheme(qApp, buildTidewickTheme(brightness));
}

// The stand-in service, the controller and the seams. The service is declared first so that it
// goes last: the controller's session may still be talking to it.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyTestTheme(ThemeBrightness::Light);
        QApplication::setWindowIcon(QIcon(QStringLiteral(TIDEWICK_APP_ICON)));
        ASSERT_NE(service.start(), 0) << service.errorString().toStdString();
        installUiSeams(&seams);
    }

    void TearDown() override {
        installUiSeams(nullptr);
        // Pages hold the controller: let them go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString serviceUrl() const { return service.baseUrl().toString(); }

    // A configuration paired with the stand-in service, loaded.
    void loadPaired(DeliveryMode mode = DeliveryMode::AutoPaste) {
        service.registerTerminal(QStringLiteral("terminal-one"), QStringLiteral("secret-one"));
        f.writeConfig(AgentConfig{serviceUrl(), QStringLiteral("terminal-one"), QStringLiteral("secret-one"),
                                  true, mode});
        f.load();
    }

    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : service.requests()) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }

    devservice::DevService service{devservice::DevServiceOptions{.port = 0}};
    ControllerFixture f;
    TestUiSeams seams;
};

} // namespace tidewick::test
