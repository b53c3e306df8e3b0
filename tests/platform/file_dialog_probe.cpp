// The receiver's file dialog started as the program starts it: the platform theme chosen before the
// application object is made, then the dialog of the "send a file to the phone" path over a window.
//
//   tidewick_file_dialog_probe <start folder>
//
// Reports on stdout, one line each: "THEME <the chosen platform theme, or ->", "WINDOW <the window's
// id in hex>", then "CHOSEN <base64 UTF-8 path>" or "CANCELLED". Ends after a minute at the latest.
#include "core/detached.h"
#include "platform/linux/portal_file_chooser.h"
#include "ui/kit/seams.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

void report(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<void> pick(QWidget* window, QString folder) {
    QtUiSeams seams;
    FileOpenRequest request;
    request.title = u"选择要下发的文件"_s;
    request.directory = fileDialogStartFolder(folder);
    const std::optional<QString> path = co_await seams.openFile(window, request);
    report(path ? "CHOSEN " + path->toUtf8().toBase64() : QByteArray("CANCELLED"));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    preferPortalFileChooser(std::chrono::milliseconds(500));
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    report("THEME " + (theme.isEmpty() ? QByteArray("-") : theme));

    QWidget window;
    window.setWindowTitle(u"文件对话框"_s);
    window.resize(480, 320);
    window.show();
    // Once the window is on the screen (and the theme has heard the portal's version), the dialog.
    QTimer::singleShot(500, &window, [&window, folder] {
        report("WINDOW " + QByteArray::number(static_cast<qulonglong>(window.winId()), 16));
        startDetached(pick(&window, folder), [](const QString& error) {
            report("FAILED " + error.toUtf8());
            QCoreApplication::exit(1);
        });
    });
    QTimer::singleShot(60000, &app, [] {
        report("TIMEOUT");
        QCoreApplication::exit(2);
    });
    return QApplication::exec();
}
