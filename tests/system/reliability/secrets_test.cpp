// After a full session (pairing, deliveries, history sync, an upload, refused handshakes and
// failed calls), no log line, state file or program output holds the credential, the
// Authorization value, the pairing code or an upload signature.

#include "controller_fixture.h"
#include "dev_service.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// At file scope because a Qt message handler is a plain function and cannot carry state.
QStringList captured;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    captured.append(message);
}

// Sends this process's standard output and error to a file while it lives.
class OutputCapture {
public:
    // Works on the descriptors, so output written past the C and C++ streams is caught too. The
    // flush comes first: text buffered earlier would otherwise end up in the file.
    OutputCapture() {
        _file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        _out = dup(1);
        _err = dup(2);
        dup2(_file.handle(), 1);
        dup2(_file.handle(), 2);
    }
    // Flushes while the file is still in place, then puts the saved descriptors back and closes
    // them, so it may be called only once. The file is read through a second QFile, which starts
    // at its beginning, while the handle shared with the output stands where writing ended.
    QByteArray finish() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(_out, 1);
        dup2(_err, 2);
        close(_out);
        close(_err);
        QFile read(_file.fileName());
        read.open(QIODevice::ReadOnly);
        return read.readAll();
    }

private:
    QTemporaryFile _file;
    int _out = -1;
    int _err = -1;
};

} // namespace

TEST(Secrets, NeverLoggedStoredOrPrinted) {
    captured.clear();
    // Installed before the service and the controller exist, so that messages from their
    // construction are caught as well.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    OutputCapture output;

    devservice::DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    const QString code = service.createPairingCode();
    runTask(c.enroll(code, service.baseUrl().toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    const QString terminal = c.config().terminalId;
    const QString secret = c.config().secret;

    service.queueText(terminal, u"第一条"_s);
    service.queueFile(terminal, u"附件.txt"_s, "content");
    // One acknowledgement for the text and one for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.acks().size() == 2; }, tidewick::test::kPatienceMs));
    runTask(c.syncServerMessages());

    QTemporaryFile upload;
    ASSERT_TRUE(upload.open());
    upload.write(QByteArray(4096, 'u'));
    // The upload is given a file name, not this object, so the bytes must have left its buffer
    // first.
    upload.flush();
    runTask(c.membershipFeature().load());
    runTask(c.downlinkFeature().uploadMobileInboxFile(u"上传.bin"_s, upload.fileName()));

    // Failures: refused handshakes, a refused call and a second pairing with a used code.
    service.failNext(u"/api/agent/ws"_s, 2, 401, u"凭证无效"_s);
    // The refusals are set up before the sockets close, so that the reconnects run into them.
    service.closeSockets(terminal, true);
    QTest::qWait(400);
    try {
        // Whether this throws is not checked; the call is here for what it may log about the code.
        runTask(c.enroll(code, service.baseUrl().toString()));
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));

    // The signature is not known to the test beforehand, so it is taken from the headers the
    // service recorded. Header names are case-insensitive, hence toLower().
    QString signature;
    for (const auto& request : service.requests()) {
        for (const auto& [name, value] : request.headers) {
            if (name.toLower() == "x-upload-signature") {
                signature = QString::fromUtf8(value);
            }
        }
    }
    // Output and handler are restored before the checks below, so that their failure messages
    // reach the real output.
    const QByteArray printed = output.finish();
    qInstallMessageHandler(previous);
    ASSERT_FALSE(signature.isEmpty()) << "the upload did not happen";

    QString logText;
    for (const LogEntry& l : c.logs()) {
        logText += l.message() + u'\n';
    }
    // The state is searched both re-encoded and as raw file text, so a leak in a field that
    // decoding drops would still show.
    const QString stateText = QString::fromUtf8(f.savedState().encode() + readFile(f.store->statePath()));
    const QString everything = logText + stateText + captured.join(u'\n') + QString::fromUtf8(printed);
    const std::pair<const char*, QString> secrets[] = {
        {"credential", secret},
        {"authorization", u"Bearer "_s + secret},
        {"pairing code", code},
        {"upload signature", signature},
    };
    for (const auto& [what, value] : secrets) {
        // contains() is true for an empty string, and a very short value could match by chance, so
        // the search only means something for values of some length.
        ASSERT_GE(value.size(), 6) << what;
        EXPECT_FALSE(everything.contains(value)) << what << " leaked";
    }
    // The configuration file holds the credential for the session; only its owner may read it.
    const QFileDevice::Permissions perms = QFileInfo(f.store->configPath()).permissions();
    // Mode 0600 leaves nothing after the mask and passes; 0640 leaves ReadGroup and fails.
    EXPECT_EQ(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The searches above would pass on an empty log, so the session must have logged a fair
    // amount.
    EXPECT_GT(c.logs().size(), 10);
}

TEST(Secrets, UserInformationOfTheServiceAddressIsNeverLoggedStoredOrShown) {
    devservice::DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    QString address = service.baseUrl().toString();
    address.replace(u"http://"_s, u"http://relay-user:Pa55-w0rd-x@"_s);
    runTask(c.enroll(service.createPairingCode(), address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    service.queueText(c.config().terminalId, u"第一条"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.acks().size() == 1; }, tidewick::test::kPatienceMs));
    runTask(c.syncServerMessages());
    // A failed attempt and the start-up lines of the next run log the address too.
    service.closeSockets(c.config().terminalId, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    // Stands for a restart on the same store. The old controller is destroyed by this assignment
    // and c refers to it, so everything below goes through f.controller.
    f.controller = std::make_unique<ReceiverController>(f.store, f.notifications, f.delivery,
                                                        ControllerFixture::fastTimings());
    f.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));

    QString logText;
    for (const LogEntry& l : f.controller->logs()) {
        logText += l.message() + u'\n';
    }
    // The address must appear without its user information; otherwise the checks below could pass
    // just because no line named the address.
    EXPECT_TRUE(logText.contains(u"服务端地址: "_s + service.baseUrl().toString())) << logText.toStdString();
    EXPECT_TRUE(logText.contains(u"开始连接 ws://"_s)) << logText.toStdString();
    const QString stateText = QString::fromUtf8(f.savedState().encode() + readFile(f.store->statePath()));
    // Name and password are searched separately, so that masking only one of them still fails.
    for (const QString& part : {u"Pa55-w0rd-x"_s, u"relay-user"_s}) {
        EXPECT_FALSE(logText.contains(part)) << part.toStdString();
        EXPECT_FALSE(stateText.contains(part)) << part.toStdString();
    }
}
