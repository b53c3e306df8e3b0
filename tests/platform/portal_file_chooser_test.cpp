// The desktop's own file chooser through the desktop portal, on a private session bus and an Xvfb: a
// portal of the test's own (fake_file_chooser_portal.py) that records every call, the receiver's file
// dialog started in a child as the program starts it (file_dialog_probe.cpp), no portal, and a portal
// that never answers.
#include "accessibility_bus_fixture.h"
#include "platform/linux/portal_file_chooser.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// The fake portal as a child process, its calls recorded in a file of the test's folder.
struct FakePortal : test::ReportingChild {
    FakePortal(const QString& record, const QString& answerUri, bool mute = false)
        : ReportingChild(QStringLiteral(TIDEWICK_FAKE_FILE_CHOOSER_PORTAL),
                         mute ? QStringList{record, answerUri, u"mute"_s} : QStringList{record, answerUri}),
          recordPath(record) {}
    // The recorded calls of `method`, oldest first.
    QList<QJsonObject> calls(const QString& method) const {
        QList<QJsonObject> found;
        for (const QByteArray& line : test::readFile(recordPath).split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            if (call.value(u"method"_s).toString() == method) {
                found.append(call);
            }
        }
        return found;
    }
    QString recordPath;
};

// The theme is chosen for the whole process: each case starts from none and leaves none.
class ThemeChoice : public ::testing::Test {
protected:
    void SetUp() override { qunsetenv("QT_QPA_PLATFORMTHEME"); }
    void TearDown() override { qunsetenv("QT_QPA_PLATFORMTHEME"); }
    QTemporaryDir dir;
};

QString lineAfter(const QStringList& lines, const QString& prefix) {
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

TEST(PortalFileChooser, TheReceiversFileDialogAsksThePortalAndUsesTheFileItChose) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"下发 文件夹"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // A name whose URI needs escaping: spaces, '#', '%' and Chinese.
    const QString chosen = dir.filePath(u"照片 #1 100%.png"_s);
    ASSERT_TRUE(test::writeFile(chosen, "picture"));
    FakePortal portal(dir.filePath(u"calls.jsonl"_s),
                      QUrl::fromLocalFile(chosen).toString(QUrl::FullyEncoded));
    ASSERT_TRUE(portal.waitFor(u"READY"_s));

    test::ReportingChild probe(QStringLiteral(TIDEWICK_FILE_DIALOG_PROBE), {folder});
    const auto reported = [&probe] { return probe.lines().join(u'\n').toStdString(); };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !lineAfter(probe.lines(), u"WINDOW "_s).isEmpty(); }, test::kPatienceMs))
        << reported();
    ASSERT_TRUE(probe.has(u"THEME xdgdesktopportal"_s))
        << "Qt's portal theme was not chosen (qt6-xdgdesktopportal-platformtheme, scripts/install-deps)\n"
        << reported();
    ASSERT_TRUE(probe.waitFor(u"CHOSEN "_s + QString::fromLatin1(chosen.toUtf8().toBase64()))) << reported();

    const QList<QJsonObject> opened = portal.calls(u"OpenFile"_s);
    ASSERT_EQ(opened.size(), 1);
    const QJsonObject call = opened.constFirst();
    EXPECT_EQ(call.value(u"title"_s).toString(), u"选择要下发的文件"_s);
    // Over the receiver's window, which the desktop's chooser is then modal for.
    EXPECT_EQ(call.value(u"parent_window"_s).toString(), u"x11:"_s + lineAfter(probe.lines(), u"WINDOW "_s));
    // One file, not a folder. (The chooser's interface takes a starting folder only for saving until its
    // version 4, and Qt sends none for opening: the desktop's chooser starts where it remembers.)
    const QJsonObject options = call.value(u"options"_s).toObject();
    EXPECT_TRUE(options.value(u"modal"_s).toBool(true));
    EXPECT_FALSE(options.value(u"multiple"_s).toBool());
    EXPECT_FALSE(options.value(u"directory"_s).toBool());
}

TEST_F(ThemeChoice, QtsOwnDialogStaysWithoutAPortalOrWithTheUsersOwnTheme) {
    const struct {
        const char* name;
        bool portal;
        QByteArray usersTheme;
    } cases[] = {
        {"no portal on the bus", false, {}},
        {"a theme the user chose", true, "gtk3"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<FakePortal> portal;
        if (c.portal) {
            portal = std::make_unique<FakePortal>(dir.filePath(u"calls.jsonl"_s), u"file:///nowhere"_s);
            ASSERT_TRUE(portal->waitFor(u"READY"_s)) << c.name;
        }
        if (!c.usersTheme.isEmpty()) {
            qputenv("QT_QPA_PLATFORMTHEME", c.usersTheme);
        }
        EXPECT_FALSE(preferPortalFileChooser(std::chrono::milliseconds(300))) << c.name;
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), c.usersTheme) << c.name;
        qunsetenv("QT_QPA_PLATFORMTHEME");
    }
}

TEST_F(ThemeChoice, APortalThatNeverAnswersIsGivenUpAtTheLimit) {
    FakePortal portal(dir.filePath(u"calls.jsonl"_s), u"file:///nowhere"_s, true);
    ASSERT_TRUE(portal.waitFor(u"READY"_s));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(preferPortalFileChooser(std::chrono::milliseconds(300)));
    const qint64 waited = elapsed.elapsed();
    EXPECT_TRUE(qgetenv("QT_QPA_PLATFORMTHEME").isEmpty());
    // The portal was asked and kept silent; the question ended at its own limit, long before the
    // bus's own (25 s) would have ended it.
    EXPECT_EQ(portal.calls(u"Get"_s).size(), 1);
    EXPECT_LT(waited, 10000);
}
