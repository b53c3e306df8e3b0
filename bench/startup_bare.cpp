// The first comparison point of the start-up benchmark: a bare Qt Widgets window of the receiver's
// size with one label in the toolkit's default font.

#include "bare_window.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    tidewick::bench::BareWindow window(clock);
    window.setWindowTitle(QStringLiteral("bare window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("潮汐灯芯"), &window), 0, Qt::AlignCenter);
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
