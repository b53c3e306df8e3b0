// The shared pieces that come with the home shell: the filter segment row and the seams.

#include "screenshot.h"
#include "test_support.h"
#include "ui/kit/filter_segments.h"
#include "ui/theme/tidewick_theme.h"
#include "ui_seams.h"
#include "wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using tidewick::ui::FilterSegments;

namespace {

// Checks the filter segment row, the test seams that answer from a queue or on demand, and the Qt
// seams that open real dialogs. The cases share nothing but the light theme applied before each
// one; rows, seams and windows are local to a case. The dialog cases follow a fixed order: call
// the seam, find the open dialog by its object name, act on it, then run the returned task to read
// the answer.
class HomeShellWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override { applyTidewickTheme(qApp, buildTidewickTheme(ThemeBrightness::Light)); }
};

// The row has no parent, so the caller owns it. Its last callback keeps the `chosen` pointer, so
// the list must outlive the row; the tests declare the list first because locals are destroyed in
// reverse order.
FilterSegments* makeRow(const QStringList& values, const QString& selected, QStringList* chosen) {
    return new FilterSegments(
        values, selected, [](const QString& v) { return v.toUpper(); },
        [](const QString& v) { return v == u"error"_qs ? QColor(0xB91C1C) : QColor(0x2563EB); },
        [chosen](const QString& v) { chosen->append(v); });
}

} // namespace

TEST_F(HomeShellWidgetsTest, OneValueFillsTheWholeRow) {
    QStringList chosen;
    std::unique_ptr<FilterSegments> row(makeRow({u"all"_qs}, u"all"_qs, &chosen));
    row->resize(400, 40);
    row->show();
    ASSERT_EQ(row->count(), 1);
    // A single segment has no gaps beside it, so it gets all 400 pixels.
    EXPECT_EQ(row->segment(0)->width(), 400);
    EXPECT_TRUE(row->segment(0)->isSelected());
}

TEST_F(HomeShellWidgetsTest, SegmentsAreEquallyWideAndReportTheirValue) {
    QStringList chosen;
    std::unique_ptr<FilterSegments> row(
        makeRow({u"all"_qs, u"info"_qs, u"a-much-longer-level-name"_qs, u"error"_qs}, u"all"_qs, &chosen));
    // Four segments of 100 plus three gaps of 8 make 424, so segment i starts at i * 108: 0, 108,
    // 216, 324. The long third label must not widen its own segment.
    row->resize(4 * 100 + 3 * 8, 40);
    row->show();
    ASSERT_EQ(row->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row->segment(i)->width(), 100) << i;
        EXPECT_EQ(row->segment(i)->x(), i * 108) << i;
        EXPECT_EQ(row->segment(i)->value(), row->values()[i]);
        EXPECT_EQ(row->segment(i)->label(), row->values()[i].toUpper());
    }
    EXPECT_EQ(row->segmentFor(u"error"_qs)->color(), QColor(0xB91C1C));

    QTest::mouseClick(row->segment(3), Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{u"error"_qs});
    // The row shows what the owner selects, not what was tapped.
    EXPECT_TRUE(row->segment(0)->isSelected());
    row->setSelectedValue(u"error"_qs);
    EXPECT_FALSE(row->segment(0)->isSelected());
    EXPECT_TRUE(row->segment(3)->isSelected());
    // isSelected has already switched here, but selectedness may still be on its way to 1.0 or
    // 0.0, so the end values are polled for.
    EXPECT_TRUE(waitUntil(
        [&] { return row->segment(3)->selectedness() == 1.0 && row->segment(0)->selectedness() == 0.0; },
        10000));

    // Redraws with the same values keep the segments; a value outside the list selects none.
    auto* first = row->segment(0);
    row->setValues(row->values());
    EXPECT_EQ(row->segment(0), first);
    row->setSelectedValue(u"warn"_qs);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(row->segment(i)->isSelected());
    }
    saveScreenshot(row.get(), u"home_shell_filter_segments"_qs);
}

TEST_F(HomeShellWidgetsTest, TestSeamsAnswerFromTheQueueOrWhenTold) {
    TestUiSeams seams;
    seams.queueConfirm(true);
    EXPECT_TRUE(runTask(seams.confirm(nullptr, {.title = u"a"_qs})));
    // The first request used up the one queued answer, so this one stays pending until
    // answerConfirm settles it.
    auto pending = seams.confirm(nullptr, {.title = u"b"_qs});
    EXPECT_EQ(seams.pendingConfirms(), 1);
    EXPECT_TRUE(seams.answerConfirm(false));
    EXPECT_FALSE(runTask(std::move(pending)));
    EXPECT_FALSE(seams.answerConfirm(true)); // nothing left to answer
    // Requests are recorded whether they were answered from the queue or later, so index 1 is the
    // second one.
    ASSERT_EQ(seams.confirmRequests().size(), 2);
    EXPECT_EQ(seams.confirmRequests()[1].title, u"b"_qs);

    seams.queueFile(u"/tmp/x.txt"_qs);
    EXPECT_EQ(runTask(seams.openFile(nullptr, {})), std::optional<QString>(u"/tmp/x.txt"_qs));
    auto picking = seams.openFile(nullptr, {.title = u"选择文件"_qs});
    // An empty optional stands for a pick that was cancelled.
    EXPECT_TRUE(seams.answerFile(std::nullopt));
    EXPECT_EQ(runTask(std::move(picking)), std::nullopt);

    seams.showSnackBar(nullptr, u"已保存"_qs);
    EXPECT_EQ(seams.snackBarTexts(), QStringList{u"已保存"_qs});
}

TEST_F(HomeShellWidgetsTest, QtConfirmAnswersOnlyAnExplicitYes) {
    QtUiSeams seams;
    QWidget window;
    window.resize(600, 400);
    window.show();
    // Looks the dialog up on each call, since every confirm opens a new one.
    const auto dialog = [&] { return window.findChild<QDialog*>(u"twConfirmDialog"_qs); };

    auto asking =
        seams.confirm(&window, {.title = u"删除"_qs, .text = u"确定？"_qs, .confirmLabel = u"删除"_qs});
    // The dialog must exist as soon as confirm returns, before the task is run.
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->findChild<QPushButton*>(u"twConfirmOk"_qs), Qt::LeftButton);
    EXPECT_TRUE(runTask(std::move(asking)));

    // Deferred deletes are flushed so that a closed dialog awaiting deletion can't be found under
    // the same object name in place of the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto dismissed = seams.confirm(&window, {.title = u"删除"_qs});
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(dismissed)));

    // The window going away while the dialog is open counts as no.
    auto* owner = new QWidget;
    owner->show();
    auto orphaned = seams.confirm(owner, {.title = u"删除"_qs});
    // The dialog is a descendant of the window it was asked on and goes with it, so the task has
    // to finish without any click or key.
    delete owner;
    EXPECT_FALSE(runTask(std::move(orphaned)));
}

TEST_F(HomeShellWidgetsTest, QtOpenFileAnswersThePickedFileOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.txt"_qs);
    ASSERT_TRUE(writeFile(path, "x"));
    QtUiSeams seams;
    QWidget window;
    window.show();
    // A native file dialog could not be driven through the QFileDialog widget, so this is set
    // before openFile creates one.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);

    auto picking = seams.openFile(&window, {.title = u"选择文件"_qs, .directory = dir.path()});
    auto* dialog = window.findChild<QFileDialog*>(u"twFileDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    // accept is protected in QFileDialog but public in QDialog; the call through the base still
    // reaches the override.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(runTask(std::move(picking)), std::optional<QString>(path));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto cancelled = seams.openFile(&window, {.directory = dir.path()});
    dialog = window.findChild<QFileDialog*>(u"twFileDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    // Cancelling must give an empty optional, not an empty path.
    dialog->reject();
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
}
