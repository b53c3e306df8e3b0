// tidewick_send: plays the phone against the stand-in service through its control endpoints.
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Turns one command line into HTTP requests, prints the JSON answer on stdout and reports the
// outcome as the exit code. The arguments are first parsed into Options, which then move into the
// run coroutine; its frame owns both Options and Client until the work ends, so the other
// coroutines can hold references to them. Plain commands go through printCall, while text and file
// pastes meet in sendPaste, a file only after its upload has succeeded. Client turns every reply
// into a Response, and callers judge it by its status. Error messages go to stderr, which keeps
// them out of the JSON.
const char* const usageText = R"(Usage: tidewick_send [options] TEXT
       tidewick_send [options] COMMAND [arguments]

Commands:
  TEXT | text TEXT          send a text paste to a terminal, wait for its ack and print it as JSON
  file PATH                 upload PATH to the service's object store and send it as a file paste
  pair [--ttl SECONDS]      make a pairing code (single use, 600 s by default)
  terminals                 list the paired terminals
  acks [--limit N]          list the acknowledgements received, newest first
  deliveries [--limit N]    list the deliveries with their status, newest first
  plan CODE [--yearly]      set the account's plan: free, basic, medium, advanced
  release VERSION BUILD [--note TEXT]... [--download-url URL] [--force] [--platform P]
                            set the latest receiver release
  feedback                  list the feedback sent by receivers
  reply ID TEXT             reply to feedback item ID
  inbox TEXT                put a text item into the terminal's downlink history

Options:
  --url URL             service address (default $TIDEWICK_DEVSERVICE_URL, else http://127.0.0.1:8790)
  --token TOKEN         control token (default $TIDEWICK_DEVSERVICE_TOKEN); the service prints it at start
  --token-file FILE     read the control token from FILE (see tidewick_devservice --token-file)
  --terminal ID         target terminal (default: the only paired terminal)
  --shortcut NAME       paste shortcut for this paste: ctrl_v or ctrl_shift_v (default: the terminal's)
  --enter, --no-enter   press Enter after pasting, or not (default: the terminal's setting)
  --timeout SECONDS     how long to wait for the ack (default 30)
  --no-wait             queue the paste and return without waiting for the ack
  -h, --help            show this text

Exit codes: 0 success; 1 service or network error; 2 usage error; 3 the receiver acknowledged with
ok=false; 4 no acknowledgement within the time-out.
)";

// (Built outside the coroutines: GCC 12 miscompiles brace-initialised JSON objects inside them.)
QJsonObject object(const QString& key, const QJsonValue& value) {
    QJsonObject o;
    o.insert(key, value);
    return o;
}

// Deletes a reply through the event loop. A coroutine waiting on a reply can be resumed from
// inside that reply's finished signal, so a direct delete could destroy the object while it is
// still emitting.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Outcome of one request. A status of 0 means that no HTTP status arrived, and error is filled
// only for that case and for statuses of 300 and above. json is empty when the body is not a JSON
// object.
struct Response {
    int status = 0;
    QJsonObject json;
    QString error;
};

// Filled by parse and read-only afterwards. The optional fields keep "not given" apart from a
// chosen value, so that sendPaste can leave the decision to the terminal's own settings.
struct Options {
    QUrl url;
    QString token;
    QString terminal;
    std::optional<QString> shortcut;
    std::optional<bool> enter;
    int timeoutSeconds = 30;
    bool wait = true;
    int limit = 20;
    int ttl = 600;
    bool yearly = false;
    bool force = false;
    QString platform = QStringLiteral("windows");
    QString downloadUrl;
    QStringList notes;
    QStringList positional;
};

// Flushes at once so that the JSON is out before any message that follows on stderr.
void printJson(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

// Returns the code it is given, so a caller can report and leave in one statement; 1 stands for a
// service or network error, and usage errors pass 2.
int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "tidewick_send: %s\n", message.toUtf8().constData());
    return code;
}

// Keeps a reference to the Options, not a copy, so they must outlive the client and every
// coroutine started from it.
class Client {
public:
    explicit Client(const Options& options) : _options(options) {}

    // Sends one control request and suspends until the reply has finished. The parameters are
    // taken by value because they live in the coroutine frame, which survives the suspension
    // whatever the caller does with its own arguments.
    QCoro::Task<Response> call(QByteArray method, QString path, QJsonObject body = {}, QUrlQuery query = {},
                               int timeoutMs = 30000) {
        QUrl url = _options.url;
        // The path is appended to that of the service address, so a service mounted under a prefix
        // works: a base path of /dev and /control/acks give /dev/control/acks.
        url.setPath(url.path() + path);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + _options.token.toUtf8());
        request.setRawHeader("Accept", "application/json");
        // Qt aborts the transfer when no bytes move for this long, so a request the service holds
        // open needs a value longer than that wait.
        request.setTransferTimeout(timeoutMs);
        QByteArray data;
        // A GET goes out without a body. Other methods always carry JSON, and an empty object is
        // sent as {}.
        if (method != "GET") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            data = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(_nam.sendCustomRequest(request, method, data));
        co_await qCoro(reply.get()).waitForFinished();
        co_return read(reply.get());
    }

    // Uploads the bytes with just the headers the service handed out for this upload; the control
    // token is not added, since the target address comes from the service's answer and need not be
    // the service itself. The device is streamed while the coroutine is suspended, so the caller
    // must keep it open until the task completes.
    QCoro::Task<Response> put(QUrl url, const QJsonObject& headers, QIODevice* body, qint64 size) {
        QNetworkRequest request(url);
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        }
        request.setHeader(QNetworkRequest::ContentLengthHeader, size);
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(_nam.sendCustomRequest(request, "PUT", body));
        co_await qCoro(reply.get()).waitForFinished();
        co_return read(reply.get());
    }

private:
    static Response read(QNetworkReply* reply) {
        Response r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        r.json = doc.object();
        // The attribute is missing when the connection failed or timed out before any response,
        // and converting the missing value gives 0. Only Qt's own error text can explain that
        // case.
        if (r.status == 0) {
            r.error = reply->errorString();
        } else if (r.status >= 300) {
            // Prefers the "error" string of the JSON answer and falls back to the raw body, so an
            // answer that is not JSON still shows its text.
            r.error = r.json.value(QLatin1StringView("error")).toString(QString::fromUtf8(data));
            r.error = QStringLiteral("HTTP %1: %2").arg(r.status).arg(r.error);
        }
        return r;
    }

    const Options& _options;
    // Parent of the replies it creates: one whose deferred deletion has not run yet when the
    // client goes away is deleted along with the manager.
    QNetworkAccessManager _nam;
};

// Builds the short result printed for a paste. The ok, error and rtt_ms keys appear only once the
// delivery is settled, so their absence tells a reader that no acknowledgement has come. rtt_ms is
// the service's figure, while elapsed_ms is measured here around the whole request.
QJsonObject ackSummary(const QJsonObject& delivery, double elapsedMs) {
    const QString status = delivery.value(QLatin1StringView("status")).toString();
    QJsonObject out;
    out.insert(QStringLiteral("delivery_id"), delivery.value(QLatin1StringView("id")));
    out.insert(QStringLiteral("terminal_id"), delivery.value(QLatin1StringView("terminal_id")));
    out.insert(QStringLiteral("status"), status);
    if (status == QLatin1StringView("success") || status == QLatin1StringView("failed")) {
        out.insert(QStringLiteral("ok"), status == QLatin1StringView("success"));
        out.insert(QStringLiteral("error"), delivery.value(QLatin1StringView("error_text")));
        out.insert(QStringLiteral("rtt_ms"), delivery.value(QLatin1StringView("rtt_ms")));
    }
    // Rounds to three decimals: 12.34567 ms becomes 12345.67, then 12346, then 12.346. qRound
    // yields an int, and the longest wait of 300 s gives 300,000,000, which fits.
    out.insert(QStringLiteral("elapsed_ms"), qRound(elapsedMs * 1000) / 1000.0);
    return out;
}

// A failed delivery gives 3 even when nobody waited, because the answer is already known. An
// unsettled one, "pending" or "pushed", gives 4 after a wait but 0 with --no-wait, where queueing
// it was all that was asked.
int deliveryExitCode(const QJsonObject& delivery, bool waited) {
    const QString status = delivery.value(QLatin1StringView("status")).toString();
    if (status == QLatin1StringView("failed")) {
        return 3;
    }
    if (waited && status != QLatin1StringView("success")) {
        return 4;
    }
    return 0;
}

// Shared last step of text and file pastes: the caller supplies the content in body, and this adds
// the target and the overrides. Only what was given on the command line is inserted, so the
// service applies its defaults to the rest.
QCoro::Task<int> sendPaste(Client& client, const Options& o, QJsonObject body) {
    if (!o.terminal.isEmpty()) {
        body.insert(QStringLiteral("terminal_id"), o.terminal);
    }
    if (o.shortcut) {
        body.insert(QStringLiteral("paste_shortcut"), *o.shortcut);
    }
    if (o.enter) {
        body.insert(QStringLiteral("auto_enter"), *o.enter);
    }
    // With --timeout 0 this is 0 as with --no-wait, but o.wait stays true, so an unsettled
    // delivery still ends with exit code 4.
    const int waitMs = o.wait ? o.timeoutSeconds * 1000 : 0;
    body.insert(QStringLiteral("wait_ms"), waitMs);
    QElapsedTimer clock;
    clock.start();
    const Response r =
        co_await client.call("POST", QStringLiteral("/control/deliveries"), body, {}, waitMs + 15000);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (r.status != 201) {
        co_return fail(r.error);
    }
    const QJsonObject delivery = r.json.value(QLatin1StringView("delivery")).toObject();
    printJson(ackSummary(delivery, elapsed));
    const int code = deliveryExitCode(delivery, o.wait);
    if (code == 4) {
        std::fprintf(stderr, "tidewick_send: no acknowledgement within %d s (status %s)\n", o.timeoutSeconds,
                     delivery.value(QLatin1StringView("status")).toString().toUtf8().constData());
    }
    co_return code;
}

// Works in three steps that must keep this order: prepare yields an upload address and a token,
// the bytes go to that address, and the paste then names the upload by its token. A failure in
// either of the first two steps returns before anything is queued for the terminal.
QCoro::Task<int> sendFile(Client& client, const Options& o, QString path) {
    QFileInfo info(path);
    auto file = std::make_unique<QFile>(path);
    // The isFile test turns away directories and missing paths before any request is made.
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        co_return fail(QStringLiteral("cannot read %1").arg(path));
    }
    // Judges the type by the file name alone, without reading the content.
    const QString mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    QJsonObject prepare;
    prepare.insert(QStringLiteral("file_name"), info.fileName());
    // QFileInfo caches the size, so the size declared here and the Content-Length of the upload
    // are the same number.
    prepare.insert(QStringLiteral("file_size"), info.size());
    prepare.insert(QStringLiteral("mime_type"), mime);
    const Response ticket = co_await client.call("POST", QStringLiteral("/control/uploads/prepare"), prepare);
    if (ticket.status != 200) {
        co_return fail(ticket.error);
    }
    const QUrl uploadUrl(ticket.json.value(QLatin1StringView("upload_url")).toString());
    const Response put = co_await client.put(
        uploadUrl, ticket.json.value(QLatin1StringView("headers")).toObject(), file.get(), info.size());
    // Any 2xx counts as stored, unlike the control calls, which look for one exact status.
    if (put.status < 200 || put.status >= 300) {
        co_return fail(QStringLiteral("upload failed: %1").arg(put.error));
    }
    QJsonObject paste;
    paste.insert(QStringLiteral("upload_token"), ticket.json.value(QLatin1StringView("upload_token")));
    co_return co_await sendPaste(client, o, paste);
}

// Runs a command whose answer is printed unchanged. Any status other than the expected one becomes
// exit code 1; commands that create something pass 201.
QCoro::Task<int> printCall(Client& client, QByteArray method, QString path, QJsonObject body = {},
                           QUrlQuery query = {}, int expected = 200) {
    const Response r = co_await client.call(method, path, body, query);
    if (r.status != expected) {
        co_return fail(r.error);
    }
    printJson(r.json);
    co_return 0;
}

// Picks the command by its word and its exact number of arguments. A wrong count matches no branch
// and falls through to the usage text at the end. Options are taken by value so that client and p
// refer to the copy in this frame.
QCoro::Task<int> run(Options o) {
    Client client(o);
    const QStringList& p = o.positional;
    const QString command = p.value(0);
    // Used by the acks and deliveries commands only; --terminal narrows these lists here, where
    // for a paste it names the target.
    QUrlQuery listQuery;
    listQuery.addQueryItem(QStringLiteral("limit"), QString::number(o.limit));
    if (!o.terminal.isEmpty()) {
        listQuery.addQueryItem(QStringLiteral("terminal_id"), o.terminal);
    }
    if (command == QLatin1StringView("text") && p.size() == 2) {
        co_return co_await sendPaste(client, o, object(QStringLiteral("body"), p[1]));
    }
    if (command == QLatin1StringView("file") && p.size() == 2) {
        co_return co_await sendFile(client, o, p[1]);
    }
    if (command == QLatin1StringView("pair") && p.size() == 1) {
        co_return co_await printCall(client, "POST", QStringLiteral("/control/pairing-codes"),
                                     object(QStringLiteral("ttl_seconds"), o.ttl), {}, 201);
    }
    if (command == QLatin1StringView("terminals") && p.size() == 1) {
        co_return co_await printCall(client, "GET", QStringLiteral("/control/terminals"));
    }
    if (command == QLatin1StringView("acks") && p.size() == 1) {
        co_return co_await printCall(client, "GET", QStringLiteral("/control/acks"), {}, listQuery);
    }
    if (command == QLatin1StringView("deliveries") && p.size() == 1) {
        co_return co_await printCall(client, "GET", QStringLiteral("/control/deliveries"), {}, listQuery);
    }
    if (command == QLatin1StringView("plan") && p.size() == 2) {
        QJsonObject body = object(QStringLiteral("plan_code"), p[1]);
        body.insert(QStringLiteral("billing_cycle"),
                    o.yearly ? QStringLiteral("year") : QStringLiteral("month"));
        co_return co_await printCall(client, "PUT", QStringLiteral("/control/membership"), body);
    }
    if (command == QLatin1StringView("release") && p.size() == 3) {
        bool ok = false;
        // Checked before any request, so a value such as 12a is a usage error and leaves the
        // current release untouched.
        const qint64 build = p[2].toLongLong(&ok);
        if (!ok) {
            co_return fail(QStringLiteral("BUILD must be an integer"), 2);
        }
        QJsonObject body = object(QStringLiteral("app"), QStringLiteral("receiver"));
        body.insert(QStringLiteral("platform"), o.platform);
        body.insert(QStringLiteral("version"), p[1]);
        body.insert(QStringLiteral("build_number"), build);
        body.insert(QStringLiteral("notes"), QJsonArray::fromStringList(o.notes));
        body.insert(QStringLiteral("force_update"), o.force);
        // Left out when not given, whereas the notes are always sent, as an empty array if there
        // are none.
        if (!o.downloadUrl.isEmpty()) {
            body.insert(QStringLiteral("download_url"), o.downloadUrl);
        }
        co_return co_await printCall(client, "PUT", QStringLiteral("/control/releases/latest"), body);
    }
    if (command == QLatin1StringView("feedback") && p.size() == 1) {
        co_return co_await printCall(client, "GET", QStringLiteral("/control/feedback"));
    }
    if (command == QLatin1StringView("reply") && p.size() == 3) {
        co_return co_await printCall(client, "POST", QStringLiteral("/control/feedback/%1/reply").arg(p[1]),
                                     object(QStringLiteral("reply"), p[2]));
    }
    if (command == QLatin1StringView("inbox") && p.size() == 2) {
        QJsonObject body = object(QStringLiteral("body"), p[1]);
        if (!o.terminal.isEmpty()) {
            body.insert(QStringLiteral("terminal_id"), o.terminal);
        }
        co_return co_await printCall(client, "POST", QStringLiteral("/control/inbox"), body, {}, 201);
    }
    // Keeps a command word typed without its arguments from being pasted: "reply" alone shows the
    // usage, while an unknown single word such as "hello" is sent as text. To paste a command word
    // itself, write it after text, as in "text pair". A new command must be added here as well as
    // above.
    static const QStringList commands{
        QStringLiteral("text"),      QStringLiteral("file"),    QStringLiteral("pair"),
        QStringLiteral("terminals"), QStringLiteral("acks"),    QStringLiteral("deliveries"),
        QStringLiteral("plan"),      QStringLiteral("release"), QStringLiteral("feedback"),
        QStringLiteral("reply"),     QStringLiteral("inbox")};
    if (p.size() == 1 && !commands.contains(command)) {
        co_return co_await sendPaste(client, o, object(QStringLiteral("body"), p[0]));
    }
    std::fputs(usageText, stderr);
    co_return 2;
}

// Returns an exit code when the command line cannot be used, else nullopt.
std::optional<int> parse(const QStringList& args, Options& o) {
    // The environment supplies the starting values; options read later replace them, and when one
    // is repeated the last wins.
    o.url = QUrl(qEnvironmentVariable("TIDEWICK_DEVSERVICE_URL", QStringLiteral("http://127.0.0.1:8790")));
    o.token = qEnvironmentVariable("TIDEWICK_DEVSERVICE_TOKEN");
    // Set by a bare --, after which every argument is positional, so a text that itself starts
    // with -- can be sent.
    bool literal = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as the option's value and moves i past it. With nothing left it
        // returns false, which makes the option's branch fail and lets the chain run down to the
        // "unknown or incomplete" error. The reference a still names the option afterwards, so
        // later messages quote the option and not its value.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (literal || !a.startsWith(QLatin1StringView("--"))) {
            if (!literal && (a == QLatin1StringView("-h"))) {
                std::fputs(usageText, stdout);
                return 0;
            }
            o.positional.append(a);
        } else if (a == QLatin1StringView("--")) {
            literal = true;
        } else if (a == QLatin1StringView("--help")) {
            std::fputs(usageText, stdout);
            return 0;
        } else if (a == QLatin1StringView("--url") && value(v)) {
            o.url = QUrl(v);
        } else if (a == QLatin1StringView("--token") && value(v)) {
            o.token = v;
        } else if (a == QLatin1StringView("--token-file") && value(v)) {
            QFile f(v);
            if (!f.open(QIODevice::ReadOnly)) {
                return fail(QStringLiteral("cannot read %1: %2").arg(v, f.errorString()), 2);
            }
            // Trimming removes the line break that usually ends such a file, which must not get
            // into the Authorization header.
            o.token = QString::fromUtf8(f.readAll()).trimmed();
        } else if (a == QLatin1StringView("--terminal") && value(v)) {
            o.terminal = v;
        } else if (a == QLatin1StringView("--shortcut") && value(v)) {
            o.shortcut = v;
        } else if (a == QLatin1StringView("--enter")) {
            o.enter = true;
        } else if (a == QLatin1StringView("--no-enter")) {
            o.enter = false;
        } else if (a == QLatin1StringView("--timeout") && value(v)) {
            o.timeoutSeconds = v.toInt(&ok);
            // Both ends are allowed: 0 and 300 pass, 301 is refused, and text that is not a number
            // has already cleared ok.
            ok = ok && o.timeoutSeconds >= 0 && o.timeoutSeconds <= 300;
        } else if (a == QLatin1StringView("--no-wait")) {
            o.wait = false;
        } else if (a == QLatin1StringView("--limit") && value(v)) {
            o.limit = v.toInt(&ok);
        } else if (a == QLatin1StringView("--ttl") && value(v)) {
            o.ttl = v.toInt(&ok);
        } else if (a == QLatin1StringView("--yearly")) {
            o.yearly = true;
        } else if (a == QLatin1StringView("--force")) {
            o.force = true;
        } else if (a == QLatin1StringView("--platform") && value(v)) {
            o.platform = v;
        } else if (a == QLatin1StringView("--download-url") && value(v)) {
            o.downloadUrl = v;
        } else if (a == QLatin1StringView("--note") && value(v)) {
            o.notes.append(v);
        } else {
            return fail(QStringLiteral("unknown or incomplete option %1 (see --help)").arg(a), 2);
        }
        if (!ok) {
            return fail(QStringLiteral("invalid value for %1").arg(a), 2);
        }
    }
    // QUrl reads a plain name:port as a scheme and a path, with no host, so an address typed
    // without its scheme is caught here rather than as a network error.
    if (!o.url.isValid() || o.url.scheme().isEmpty() || o.url.host().isEmpty()) {
        return fail(QStringLiteral("invalid service address %1").arg(o.url.toString()), 2);
    }
    if (o.token.isEmpty()) {
        return fail(
            QStringLiteral("no control token: use --token, --token-file or TIDEWICK_DEVSERVICE_TOKEN"), 2);
    }
    if (o.positional.isEmpty()) {
        std::fputs(usageText, stderr);
        return 2;
    }
    // Tested only when given, since an empty optional means the terminal's own shortcut.
    if (o.shortcut && *o.shortcut != QLatin1StringView("ctrl_v") &&
        *o.shortcut != QLatin1StringView("ctrl_shift_v")) {
        return fail(QStringLiteral("--shortcut must be ctrl_v or ctrl_shift_v"), 2);
    }
    return std::nullopt;
}

} // namespace

// The application object has to exist before the client's network manager is created and before
// events can be processed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    // Tests whether a code is present, not its value, so the 0 returned for --help also ends the
    // program here.
    if (const auto code = parse(app.arguments(), options)) {
        return *code;
    }
    // Runs an event loop until the coroutine finishes and returns its result, so exec is not
    // called.
    return QCoro::waitFor(run(std::move(options)));
}
