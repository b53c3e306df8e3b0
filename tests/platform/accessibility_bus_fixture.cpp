#include "accessibility_bus_fixture.h"

#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>

namespace tidewick::test {

using namespace Qt::StringLiterals;

// ---- AccessibilityBusTest ----

void AccessibilityBusTest::SetUpTestSuite() {
    _launcher = new QProcess;
    _launcher->setProgram(u"/usr/libexec/at-spi-bus-launcher"_s);
    _launcher->setArguments({u"--launch-immediately"_s});
    _launcher->setProcessChannelMode(QProcess::ForwardedChannels);
    _launcher->start();
}

void AccessibilityBusTest::TearDownTestSuite() {
    _launcher->terminate();
    if (!_launcher->waitForFinished(kPatienceMs)) {
        _launcher->kill();
    }
    delete _launcher;
    _launcher = nullptr;
}

void AccessibilityBusTest::SetUp() {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    ASSERT_NO_FATAL_FAILURE(expectBus());
}

void AccessibilityBusTest::expectBus() {
    ASSERT_TRUE(_launcher->waitForStarted(kPatienceMs)) << "at-spi2-core is missing";
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.a11y.Bus"_s); },
        kPatienceMs));
}

// ---- ReportingChild ----

ReportingChild::ReportingChild(const QString& program, const QStringList& arguments) {
    _process.setProgram(program);
    _process.setArguments(arguments);
    _process.setProcessEnvironment(isolatedEnvironment(_home.path()));
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
        while (_process.canReadLine()) {
            _lines.append(QString::fromUtf8(_process.readLine()).trimmed());
        }
    });
    _process.start();
}

ReportingChild::~ReportingChild() {
    _process.kill();
    _process.waitForFinished(kPatienceMs);
}

bool ReportingChild::waitFor(const QString& line) {
    return QTest::qWaitFor([&] { return _lines.contains(line); }, kPatienceMs);
}

QString ReportingChild::waitForText(const QString& expected) {
    (void)QTest::qWaitFor([&] { return _lastText() == expected; }, kPatienceMs);
    return _lastText();
}

QString ReportingChild::_lastText() const {
    for (auto it = _lines.crbegin(); it != _lines.crend(); ++it) {
        if (it->startsWith(u"TEXT "_s)) {
            return QString::fromUtf8(QByteArray::fromBase64(it->mid(5).toLatin1()));
        }
    }
    return {};
}

// ---- NoteLines ----

std::function<void(bool, QString)> NoteLines::callback() {
    return [this](bool warning, QString line) { lines.append((warning ? u"warn:"_s : u"info:"_s) + line); };
}

bool NoteLines::waitFor(const QString& start) {
    return QTest::qWaitFor(
        [&] {
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const QString& l) { return l.startsWith(start); });
        },
        kPatienceMs);
}

} // namespace tidewick::test
