// tidewick_devservice: runs the stand-in relay service until interrupted.
#include "dev_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the event loop watches, index 1 the end the signal handler writes to. A
// signal handler gets no context pointer, so the pair has to live at file scope. Both stay -1
// until socketpair() fills them in main().
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. The byte's value does not
// matter: its arrival makes the other end readable, and the quit then happens in the event loop.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Standard output is block-buffered when it goes to a pipe, so without the flush a waiting
    // script would not see the line while the service runs.
    std::fflush(stdout);
}

} // namespace

// Returns 2 for an unusable option value, 1 when the service cannot start or the token file cannot
// be written, and otherwise the result of the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidewick_devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "潮汐灯芯 stand-in relay service: REST API, session WebSocket (/api/agent/ws), object store "
        "(/oss/...) "
        "and control endpoints (/control/...) on one port.\n"
        "The first line of standard output is the service address; the second is the control token "
        "(\"control-token: ...\"), needed by tidewick_send."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address to bind (default 127.0.0.1; loopback only unless given)."),
        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port (default 8790; 0 picks a free one)."),
                                        QStringLiteral("PORT"), QStringLiteral("8790"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Keep the data in FILE across restarts (objects in FILE.objects/)."),
        QStringLiteral("FILE"));
    const QCommandLineOption tokenOption(
        QStringLiteral("control-token"),
        QStringLiteral("Control token (default: random, or TIDEWICK_DEVSERVICE_TOKEN when set)."),
        QStringLiteral("TOKEN"));
    const QCommandLineOption tokenFileOption(
        QStringLiteral("token-file"), QStringLiteral("Also write the control token to FILE (mode 0600)."),
        QStringLiteral("FILE"));
    const QCommandLineOption planOption(
        QStringLiteral("plan"),
        QStringLiteral("Initial plan without saved state: free, basic, medium (default), advanced."),
        QStringLiteral("CODE"), QStringLiteral("medium"));
    parser.addOptions({listenOption, portOption, stateOption, tokenOption, tokenFileOption, planOption});
    // Ends the process itself for --help or an unknown option, so the code below sees only
    // recognised ones.
    parser.process(app);

    tidewick::devservice::DevServiceOptions options;
    options.address = QHostAddress(parser.value(listenOption));
    // Only literal IP addresses parse; a host name gives a null address and stops here.
    if (options.address.isNull()) {
        std::fprintf(stderr, "tidewick_devservice: invalid --listen address: %s\n",
                     qPrintable(parser.value(listenOption)));
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Tested before the cast to 16 bits: 70000 parses as a number but would wrap to 4464. Text and
    // negative numbers leave ok false.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "tidewick_devservice: invalid --port: %s\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }
    options.port = static_cast<quint16>(port);
    options.statePath = parser.value(stateOption);
    // The command line wins over the environment variable.
    options.controlToken = parser.isSet(tokenOption) ? parser.value(tokenOption)
                                                     : qEnvironmentVariable("TIDEWICK_DEVSERVICE_TOKEN");
    options.planCode = parser.value(planOption);
    // The code must match a catalogue entry exactly, including case, before the service is built
    // with it.
    if (!tidewick::devservice::findPlan(options.planCode)) {
        std::fprintf(stderr, "tidewick_devservice: unknown --plan: %s\n", qPrintable(options.planCode));
        return 2;
    }

    tidewick::devservice::DevService service(options);
    if (service.start() == 0) {
        std::fprintf(stderr, "tidewick_devservice: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    // The token file is in place before the first line appears, so whoever waits for the address can
    // read it at once.
    if (parser.isSet(tokenFileOption)) {
        // Written whole with owner-only permissions before it appears under its name.
        QSaveFile file(parser.value(tokenFileOption));
        // The chain stops at the first step that fails, and its order matters: permissions are
        // narrowed before the token is written, and commit() comes last because it renames the
        // temporary file to the requested name. Returning without a commit leaves an existing file
        // as it was.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(service.controlToken().toUtf8()) < 0 || !file.commit()) {
            std::fprintf(stderr, "tidewick_devservice: cannot write %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 1;
        }
    }
    printLine(service.baseUrl().toString());
    printLine(QStringLiteral("control-token: ") + service.controlToken());

    // SIGINT/SIGTERM end the event loop so that the state is saved on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // Nothing reads the byte back, since the first activation already ends the loop. The
        // application object owns the notifier.
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        // Installed only once the socket pair exists, so the handler cannot run with a descriptor
        // of -1.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    const int rc = app.exec();
    // Saving happens here, after the loop has returned, and not in the signal handler, where such
    // work is not allowed.
    service.saveState();
    return rc;
}
