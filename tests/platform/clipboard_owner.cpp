// Another program's copy for the clipboard restore test: puts its first argument on the clipboard as
// text, with an HTML form and a type of its own (application/x-tidewick-test), keeps serving it, and
// reports on stdout:
//   READY   the clipboard holds it
//   LOST    another program took the clipboard
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("copied");
    auto* data = new QMimeData;
    data->setText(text);
    data->setHtml(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    data->setData(QStringLiteral("application/x-tidewick-test"), QByteArray("\x00\x01custom\xff", 9));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool owns = clipboard->ownsClipboard();
        if (!ready && owns) {
            ready = true;
            std::puts("READY");
        } else if (ready && !owns) {
            std::puts("LOST");
            poll.stop();
        }
        std::fflush(stdout);
    });
    poll.start(20);
    QTimer::singleShot(120000, &app, &QApplication::quit); // never outlives a stuck test for long
    return app.exec();
}
