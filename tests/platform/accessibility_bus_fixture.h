#pragma once

// What the tests of the accessibility bus share: the bus itself, started once for a test suite on the
// test's private session bus (scripts/with-dbus), the child programs that report on their standard
// output (the GTK targets, the clipboard owner), and the lines a clipboard restore notes.
//
//   class MyTest : public test::AccessibilityBusTest {};
//   TEST_F(MyTest, Something) {
//       test::ReportingChild entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
//       ASSERT_TRUE(entry.waitFor(u"READY"_s));
//   }

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tidewick::test {

// The session's accessibility bus (at-spi2-core's launcher) for the whole suite. SetUp checks that the
// tests run on X11 and waits until the bus is on the session bus.
class AccessibilityBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // On X11 only, then expectBus().
    void SetUp() override;
    // Waits until the bus is on the session bus (a fatal failure when at-spi2-core is missing).
    static void expectBus();

private:
    static inline QProcess* _launcher = nullptr;
};

// A child process with a home of its own that reports lines on stdout ("READY", "TEXT <base64>",
// "LOST"); killed when this goes.
class ReportingChild {
public:
    ReportingChild(const QString& program, const QStringList& arguments);
    ~ReportingChild();
    ReportingChild(const ReportingChild&) = delete;
    ReportingChild& operator=(const ReportingChild&) = delete;

    // Whether the line came, within the test's patience.
    bool waitFor(const QString& line);
    bool has(const QString& line) const { return _lines.contains(line); }
    // Every line reported so far.
    const QStringList& lines() const { return _lines; }
    // The text of the last "TEXT" line once it is `expected`, else the last one at the deadline.
    QString waitForText(const QString& expected);
    qint64 processId() const { return _process.processId(); }

private:
    QString _lastText() const;

    QTemporaryDir _home;
    QProcess _process;
    QStringList _lines;
};

// The lines a delivery's clipboard restore notes (DeliveryOptions::restoreNote), each with "info:" or
// "warn:" before it.
struct NoteLines {
    QStringList lines;
    std::function<void(bool warning, QString line)> callback();
    // Whether a line that begins so came, within the test's patience.
    bool waitFor(const QString& start);
    std::string all() const { return lines.join(u'\n').toStdString(); }
};

} // namespace tidewick::test
