// Looks at an X display from outside the receiver: prints the clipboard's text or saves a
// screenshot of the whole screen. Used by ./run to show what a delivery did.
//
//   tidewick_desktop_probe clipboard
//   tidewick_desktop_probe screenshot <file.png>

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == u"clipboard") {
        const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (command == u"screenshot" && argc > 2) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "tidewick_desktop_probe: could not save the screenshot\n");
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: tidewick_desktop_probe clipboard | screenshot <file.png>\n");
    return 2;
}
