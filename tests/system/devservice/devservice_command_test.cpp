// The two executables: the service as a child process, and the sender command end to end.
#include "devservice_test_support.h"

#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tidewick::devservice::test {
namespace {

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a process while this event loop keeps serving the in-process service.
RunResult run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
              int timeoutMs = 20000) {
    QProcess process;
    process.setProcessEnvironment(env);
    // The spy has to exist before start, or a finished signal could go unseen.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, args);
    // This wait runs a nested event loop. Blocking in waitForFinished instead would stop the
    // service in this thread from answering, and the child would wait for it until the time-out.
    if (!finished.wait(timeoutMs)) {
        process.kill();
        // Blocking is fine after kill, since the child no longer needs an answer. The wait settles
        // the exit status that is read next.
        process.waitForFinished();
    }
    // A child that crashed or was killed reports -1, so a test expecting any of the command's own
    // codes fails on it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the sender command against the fixture's service, with a receiver in this process that
// acknowledges each paste. The service's answers and the receiver's acks both depend on the event
// loop that run keeps turning, so a send completes only inside that call.
class SendCommandTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // Address and token travel in the environment, so a plain send needs no flags, and a test
        // can take one away in a copy.
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(QStringLiteral("TIDEWICK_DEVSERVICE_URL"), _service.baseUrl().toString());
        _env.insert(QStringLiteral("TIDEWICK_DEVSERVICE_TOKEN"), _service.controlToken());
        ASSERT_TRUE(_receiver.open(_service.baseUrl(), _terminalId, _secret));
        // A receiver that fails texts reading "坏" and acknowledges everything else.
        QObject::connect(&_receiver.socket(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject frame = parseObject(text.toUtf8());
            // Recorded before the ack goes out, so once the command has printed an ack, its paste
            // is already in the list.
            _pastes.append(frame);
            const bool ok = frame["body"].toString() != QStringLiteral("坏");
            _receiver.ack(frame["delivery_id"].toInteger(), ok,
                          ok ? QString() : QStringLiteral("没有可粘贴的输入框"));
        });
    }
    RunResult send(const QStringList& args) { return run(QStringLiteral(TIDEWICK_SEND_PATH), args, _env); }

    QProcessEnvironment _env;
    SessionClient _receiver;
    QList<QJsonObject> _pastes;
};

// With no subcommand the argument itself is sent as text. The delivery id is compared on both
// sides, which ties the printed ack to this very paste.
TEST_F(SendCommandTest, TextIsDeliveredAndTheAckPrinted) {
    const RunResult r = send({QStringLiteral("你好")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject ack = parseObject(r.out);
    EXPECT_TRUE(ack["ok"].toBool());
    EXPECT_EQ(ack["status"].toString(), QStringLiteral("success"));
    EXPECT_EQ(ack["terminal_id"].toString(), _terminalId);
    // JSON numbers are held as doubles, so this asks only that a number is present; its size
    // depends on the machine.
    EXPECT_TRUE(ack["rtt_ms"].isDouble());
    EXPECT_TRUE(ack["elapsed_ms"].isDouble());
    ASSERT_EQ(_pastes.size(), 1);
    EXPECT_EQ(_pastes.first()["body"].toString(), QStringLiteral("你好"));
    EXPECT_EQ(_pastes.first()["delivery_id"].toInteger(), ack["delivery_id"].toInteger());

    // The body here is "pair", which is also a command name. After an explicit "text" it must be
    // sent as it is and not create a pairing code.
    const RunResult options = send({QStringLiteral("text"), QStringLiteral("--shortcut"),
                                    QStringLiteral("ctrl_v"), QStringLiteral("--no-enter"),
                                    QStringLiteral("--terminal"), _terminalId, QStringLiteral("pair")});
    ASSERT_EQ(options.exitCode, 0) << options.err.toStdString();
    EXPECT_EQ(_pastes.last()["body"].toString(), QStringLiteral("pair"));
    EXPECT_EQ(_pastes.last()["paste_shortcut"].toString(), QStringLiteral("ctrl_v"));
    EXPECT_FALSE(_pastes.last()["auto_enter"].toBool());
}

// Each kind of failure has its own exit code: 3 for a negative ack, 1 for an unknown terminal or a
// wrong token, 2 for no token at all and 4 for no ack in time.
TEST_F(SendCommandTest, NegativeAckAndErrorsGiveNonZeroExitCodes) {
    const RunResult negative = send({QStringLiteral("坏")});
    EXPECT_EQ(negative.exitCode, 3);
    EXPECT_EQ(parseObject(negative.out)["error"].toString(), QStringLiteral("没有可粘贴的输入框"));

    EXPECT_EQ(send({QStringLiteral("--terminal"), QStringLiteral("nobody"), QStringLiteral("x")}).exitCode,
              1);
    // Removing the token from a copy leaves _env intact for the sends that follow. run is called
    // directly because send would pass _env.
    QProcessEnvironment noToken = _env;
    noToken.remove(QStringLiteral("TIDEWICK_DEVSERVICE_TOKEN"));
    EXPECT_EQ(run(QStringLiteral(TIDEWICK_SEND_PATH), {QStringLiteral("x")}, noToken).exitCode, 2);
    // The environment still holds the valid token, so this failure also shows that the flag takes
    // precedence over it.
    const RunResult wrongToken =
        send({QStringLiteral("--token"), QStringLiteral("wrong"), QStringLiteral("x")});
    EXPECT_EQ(wrongToken.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(wrongToken.err).contains(QStringLiteral("控制令牌无效")));

    // No receiver listening: the paste waits and the command gives up after its time-out.
    _receiver.socket().close();
    // Closing is asynchronous. Until the service has seen it, a paste could still be pushed to the
    // dying socket, so the test waits for the count to reach 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _service.openSocketCount(_terminalId) == 0; },
                                tidewick::test::kPatienceMs));
    const RunResult unanswered =
        send({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("稍后")});
    // Giving up is not a delivery failure: the printed status stays "pending" while the exit code
    // tells the caller that no ack came.
    EXPECT_EQ(unanswered.exitCode, 4);
    EXPECT_EQ(parseObject(unanswered.out)["status"].toString(), QStringLiteral("pending"));
}

// One service runs through all these steps, so the counts near the end rely on this test having
// sent a single paste. A step added in between may change them.
TEST_F(SendCommandTest, ControlCommands) {
    const RunResult pairing = send({QStringLiteral("pair")});
    ASSERT_EQ(pairing.exitCode, 0);
    // The code comes from the command's output and is then spent over HTTP, which proves that it
    // was created in this service and not merely printed.
    const QString code = parseObject(pairing.out)["code"].toString();
    EXPECT_EQ(_http
                  .send("POST", url(QStringLiteral("/api/terminals/register")),
                        JsonText()
                            .add("code", code)
                            .add("terminal_id", "fromcmd")
                            .add("secret", "fromcmdsecret")
                            .text())
                  .status,
              201);

    EXPECT_EQ(send({QStringLiteral("plan"), QStringLiteral("advanced"), QStringLiteral("--yearly")}).exitCode,
              0);
    EXPECT_EQ(_service.planCode(), QStringLiteral("advanced"));
    // An unknown plan name is an error from the command, not a silent fallback to some plan.
    EXPECT_EQ(send({QStringLiteral("plan"), QStringLiteral("platinum")}).exitCode, 1);

    ASSERT_EQ(send({QStringLiteral("release"), QStringLiteral("1.0.13"), QStringLiteral("16"),
                    QStringLiteral("--note"), QStringLiteral("修复")})
                  .exitCode,
              0);
    const HttpResult feed = _http.send(
        "GET", url(QStringLiteral("/api/app/releases"), {{"app", "receiver"}, {"platform", "windows"}}));
    EXPECT_EQ(feed.json["latest"].toObject()["build_number"].toInteger(), 16);

    ASSERT_EQ(_http
                  .send("POST", agentUrl(QStringLiteral("/api/agent/feedback")),
                        JsonText().add("contact", "").add("content", "建议").text(), agentHeaders(true))
                  .status,
              201);
    // The id is read from the service itself, as the answer to the POST above is checked for its
    // status only.
    const qint64 id = _service.feedback().first().id;
    EXPECT_EQ(send({QStringLiteral("reply"), QString::number(id), QStringLiteral("谢谢")}).exitCode, 0);
    EXPECT_EQ(_service.feedback().first().reply, QStringLiteral("谢谢"));

    // A second terminal was registered above, so the paste names the one whose receiver is
    // listening here.
    ASSERT_EQ(send({QStringLiteral("--terminal"), _terminalId, QStringLiteral("你好")}).exitCode, 0);
    const QJsonObject acks = parseObject(send({QStringLiteral("acks")}).out);
    EXPECT_EQ(acks["acks"].toArray().size(), 1);
    const QJsonObject deliveries = parseObject(send({QStringLiteral("deliveries")}).out);
    EXPECT_EQ(deliveries["deliveries"].toArray().first()["status"].toString(), QStringLiteral("success"));
}

TEST_F(SendCommandTest, FileIsUploadedAndSentAsAFilePaste) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报告.pdf"));
    // Name and leading bytes both say PDF, so the expected type holds whichever of them decides
    // it. The content is 9 + 5000 = 5009 bytes long.
    const QByteArray content = QByteArray("%PDF-1.4 ") + QByteArray(5000, 'p');
    ASSERT_TRUE(tidewick::test::writeFile(path, content));
    const RunResult r = send({QStringLiteral("file"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(_pastes.size(), 1);
    const QJsonObject paste = _pastes.first();
    EXPECT_EQ(paste["content_type"].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(paste["file_name"].toString(), QStringLiteral("报告.pdf"));
    EXPECT_EQ(paste["file_size"].toInteger(), content.size());
    // toString also gives an empty string when the key is absent, so a file paste may leave body
    // out or send it blank.
    EXPECT_EQ(paste["body"].toString(), QString());
    // Fetching the link from the paste and comparing every byte shows that the upload is complete
    // and the link usable.
    EXPECT_EQ(_http.send("GET", QUrl(paste["download_url"].toString())).body, content);
}

// Port 0 lets the system pick a free port, so the printed address is the only way to find the
// service. Its place on the first line is therefore part of what callers rely on.
TEST(ServiceExecutable, PrintsItsAddressFirstAndKeepsStateOnTermination) {
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state.json"));
    QProcess process;
    process.start(QStringLiteral(TIDEWICK_DEVSERVICE_PATH),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state,
                   QStringLiteral("--control-token"), QStringLiteral("tok-123")});
    QSignalSpy ready(&process, &QProcess::readyReadStandardOutput);
    // One signal may bring half a line or several lines, so the loop goes on until a whole line is
    // there or a wait times out. canReadLine comes first because a line already buffered sends no
    // new signal. With no output the URL is empty, hence invalid, and the assertion below stops
    // the test.
    while (!process.canReadLine() && ready.wait(tidewick::test::kPatienceMs)) {
    }
    const QUrl base(QString::fromUtf8(process.readLine().trimmed()));
    ASSERT_TRUE(base.isValid());
    EXPECT_EQ(base.host(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(base.port(), 8790);
    while (!process.canReadLine() && ready.wait(tidewick::test::kPatienceMs)) {
    }
    EXPECT_EQ(process.readLine().trimmed(), "control-token: tok-123");

    Http http;
    QUrl plans = base;
    plans.setPath(QStringLiteral("/api/membership/plans"));
    EXPECT_EQ(http.send("GET", plans).status, 200);
    QUrl codes = base;
    codes.setPath(QStringLiteral("/control/pairing-codes"));
    // The refused request must not create a code: the saved state is expected to hold exactly one,
    // from the accepted request below.
    EXPECT_EQ(http.send("POST", codes, {}, {{"Authorization", "Bearer wrong"}}).status, 401);
    EXPECT_EQ(http.send("POST", codes, {}, {{"Authorization", "Bearer tok-123"}}).status, 201);

    QSignalSpy finished(&process, &QProcess::finished);
    // terminate asks the process to stop rather than killing it, so a normal exit with code 0
    // shows that it shut down by itself. The state file is read only after that.
    process.terminate();
    ASSERT_TRUE(finished.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(parseObject(tidewick::test::readFile(state))["pairing_codes"].toArray().size(), 1);

    // The first process has ended and no longer holds its port, so what stops this one is the
    // listen address that cannot be parsed. It must exit with 2 instead of falling back to another
    // address.
    QProcess busy;
    busy.start(QStringLiteral(TIDEWICK_DEVSERVICE_PATH),
               {QStringLiteral("--port"), QString::number(base.port()), QStringLiteral("--listen"),
                QStringLiteral("not-an-address")});
    // Blocking is harmless here, as this child needs nothing from the test's event loop.
    ASSERT_TRUE(busy.waitForFinished(tidewick::test::kPatienceMs));
    EXPECT_EQ(busy.exitCode(), 2);
}

} // namespace
} // namespace tidewick::devservice::test
