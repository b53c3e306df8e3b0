#include "app/startup_options.h"

#include <QFile>

#include <cstdio>

namespace tidewick {

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11 platform), which reach the
// program's command line too: taken with their value and left to the toolkit.
const QStringList& toolkitOptionsWithValue() {
    static const QStringList names{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                   QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                   QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                   QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
                                   QStringLiteral("style"),           QStringLiteral("stylesheet"),
                                   QStringLiteral("display"),         QStringLiteral("name"),
                                   QStringLiteral("visual"),          QStringLiteral("geometry"),
                                   QStringLiteral("title"),           QStringLiteral("qmljsdebugger")};
    return names;
}

const QStringList& toolkitFlags() {
    static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    return names;
}

// "-platform", "--platform=x" → "platform"; anything else → empty.
QString toolkitName(const QString& arg) {
    if (!arg.startsWith(u'-') || arg == u"-" || arg == u"--") {
        return {};
    }
    QString name = arg.mid(arg.startsWith(u"--") ? 2 : 1);
    const qsizetype eq = name.indexOf(u'=');
    if (eq >= 0) {
        name.truncate(eq);
    }
    return name;
}

} // namespace

StartupOptions StartupOptions::parse(const QStringList& args) {
    StartupOptions options;
    const auto fail = [&options](const QString& text) {
        if (options.error.isEmpty()) {
            options.error = text;
        }
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto value = [&](QString& into) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                into = arg.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                fail(QStringLiteral("选项 %1 需要一个值（%1 needs a value）").arg(arg));
            }
        };
        if (arg == u"--help" || arg == u"-h" || arg == u"-?" || arg == u"/?" || arg == u"/h" ||
            arg == u"/help") {
            options.help = true;
        } else if (arg == u"--background") {
            options.background = true;
        } else if (arg == u"--pair-server" || arg.startsWith(u"--pair-server=")) {
            value(options.pairServer);
        } else if (arg == u"--pair-code-file" || arg.startsWith(u"--pair-code-file=")) {
            value(options.pairCodeFile);
        } else if (const QString name = toolkitName(arg); toolkitFlags().contains(name)) {
            // The toolkit's switch.
        } else if (toolkitOptionsWithValue().contains(name)) {
            if (!arg.contains(u'=') && name != u"qmljsdebugger") {
                ++i; // its value
            }
        } else if (arg.startsWith(u'-') || arg.startsWith(u'/')) {
            fail(QStringLiteral("未知选项：%1（unknown option）").arg(arg));
        } else {
            fail(QStringLiteral("多余的参数：%1（unexpected argument）").arg(arg));
        }
    }
    if (!options.pairServer.isEmpty() && options.pairCodeFile.isEmpty()) {
        fail(QStringLiteral(
            "--pair-server 需要与 --pair-code-file 一起使用（--pair-server needs --pair-code-file）"));
    }
    return options;
}

QString StartupOptions::usage() {
    return QStringLiteral(
        "用法：tidewick_desktop [--background] [--pair-code-file <文件> [--pair-server <地址>]]\n"
        "\n"
        "  --pair-code-file <文件>   不经绑定页直接绑定；匹配码为文件的第一行（\"-\" 表示从标准输入读取），\n"
        "                            不会写入任何日志。已绑定时忽略。\n"
        "  --pair-server <地址>      绑定所用的服务端地址（默认为已配置的地址）\n"
        "  --background              在托盘中启动，不显示窗口\n"
        "  --help, -h, /?            显示本说明\n"
        "\n"
        "设置了 USERPROFILE 时，状态文件夹为其下的 .config/tidewick。\n"
        "未知选项会报错并以退出码 2 结束。\n"
        "\n"
        "Usage: tidewick_desktop [--background] [--pair-code-file <file> [--pair-server <address>]]\n"
        "\n"
        "  --pair-code-file <file>   pair without the pairing page; the pairing code is the first line\n"
        "                            of the file (\"-\" reads standard input). It is never logged.\n"
        "                            Ignored when the receiver is already paired.\n"
        "  --pair-server <address>   service address to pair with (default: the configured one)\n"
        "  --background              start in the tray without showing the window\n"
        "  --help, -h, /?            show this text\n"
        "\n"
        "The state folder is .config/tidewick under USERPROFILE when that is set.\n"
        "An unknown option is an error (exit code 2).\n");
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
    // Reads at most 4096 bytes, so a huge file is not loaded whole. An empty first line gives an
    // empty string, which differs from the nullopt of a file that cannot be opened.
    const QByteArray line = in.readLine(4096);
    return QString::fromUtf8(line).trimmed();
}

} // namespace tidewick
