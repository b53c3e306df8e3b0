// The fair comparison point of the start-up benchmark: a bare Qt Widgets window of the receiver's
// size that shows Chinese text in the receiver's font family, regular and bold, at the sizes the
// receiver's theme uses. It loads what any window with Chinese text of that face must load (the
// font files, their glyph caches, fontconfig) and nothing of the receiver's features.

#include "bare_window.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The receiver theme's family list, Simplified Chinese faces first.
const QStringList kFamilies{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI"),
                            QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC")};

QLabel* label(const QString& text, int pixelSize, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont font;
    font.setFamilies(kFamilies);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(font);
    return l;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QFont appFont;
    appFont.setFamilies(kFamilies);
    appFont.setPixelSize(14);
    QApplication::setFont(appFont);

    tidewick::bench::BareWindow window(clock);
    window.setWindowTitle(QStringLiteral("潮汐灯芯 bare window"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(label(QStringLiteral("潮汐灯芯接收端"), 18, QFont::Bold, &window));
    layout->addWidget(
        label(QStringLiteral("连接状态：已连接，等待手机发送消息"), 15, QFont::DemiBold, &window));
    for (int i = 0; i < 8; ++i) {
        layout->addWidget(
            label(QStringLiteral("第 %1 条消息：今天的会议改到下午三点，请带上季度报表。").arg(i + 1), 14,
                  QFont::Normal, &window));
        layout->addWidget(
            label(QStringLiteral("已复制到剪贴板；如果没有粘贴成功，请点击目标输入框后按 Ctrl+V"), 13,
                  i % 2 ? QFont::Bold : QFont::Normal, &window));
    }
    layout->addStretch(1);
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
