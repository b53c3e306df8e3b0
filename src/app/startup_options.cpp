#include "app/startup_options.h"

#include <QFile>

#include <cstdio>

namespace tidewick {

StartupOptions StartupOptions::parse(const QStringList& args) {
    StartupOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto value = [&](QString& into) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                into = arg.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                options.error = arg + QStringLiteral(" needs a value");
            }
        };
        if (arg == u"--help" || arg == u"-h") {
            options.help = true;
        } else if (arg == u"--background") {
            options.background = true;
        } else if (arg == u"--pair-server" || arg.startsWith(u"--pair-server=")) {
            value(options.pairServer);
        } else if (arg == u"--pair-code-file" || arg.startsWith(u"--pair-code-file=")) {
            value(options.pairCodeFile);
        }
    }
    if (options.error.isEmpty() && !options.pairServer.isEmpty() && options.pairCodeFile.isEmpty()) {
        options.error = QStringLiteral("--pair-server needs --pair-code-file");
    }
    return options;
}

QString StartupOptions::usage() {
    return QStringLiteral(
        "Usage: tidewick_desktop [--background] [--pair-code-file <file> [--pair-server <address>]]\n"
        "\n"
        "  --pair-code-file <file>   pair without the pairing page; the pairing code is the first line\n"
        "                            of the file (\"-\" reads standard input). It is never logged.\n"
        "                            Ignored when the receiver is already paired.\n"
        "  --pair-server <address>   service address to pair with (default: the configured one)\n"
        "  --background              start in the tray without showing the window\n"
        "  --help                    show this text\n"
        "\n"
        "The state folder is .config/tidewick under USERPROFILE when that is set.\n");
}

std::optional<QString> readPairingCode(const QString& file) {
    QFile in;
    bool opened = false;
    if (file == u"-") {
        opened = in.open(stdin, QIODevice::ReadOnly);
    } else {
        in.setFileName(file);
        opened = in.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        return std::nullopt;
    }
    const QByteArray line = in.readLine(4096);
    return QString::fromUtf8(line).trimmed();
}

} // namespace tidewick
