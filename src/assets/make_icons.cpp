// Draws the application's icon and writes the files under src/assets/icon/:
//   app_icon.ico, tray_icon.ico  (seven sizes, 32-bit images with alpha)
//   app_icon.png                 (256 × 256)
//   installer_welcome.bmp        (164 × 314, the Windows installer's welcome and finish pages)
//   installer_header.bmp         (150 × 57, the top right corner of its other pages)
// Run it after changing the drawing: `cmake --build <dir> --target tidewick_make_icons &&
// <dir>/src/tidewick_make_icons src/assets/icon`. The output files are committed.
//
// `tidewick_make_icons --hicolor DIR NAME` draws the same icon for the freedesktop icon theme
// instead: DIR/<n>x<n>/apps/NAME.png for every size the theme has folders for (the Linux package
// runs it when it packs the program).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

QImage drawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    // Rounded square in the accent blue, a little lighter at the top.
    QLinearGradient bg(0, 0, 0, 256);
    bg.setColorAt(0, QColor(0x4F, 0x86, 0xF7));
    bg.setColorAt(1, QColor(0x1D, 0x4E, 0xD8));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    // The wick's flame.
    QPainterPath flame;
    flame.moveTo(128, 38);
    flame.cubicTo(156, 74, 170, 96, 160, 122);
    flame.cubicTo(152, 142, 104, 142, 96, 122);
    flame.cubicTo(88, 100, 110, 84, 128, 38);
    p.setBrush(QColor(0xFF, 0xD3, 0x6E));
    p.drawPath(flame);
    // Two tide waves.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const double y = 166 + i * 34;
        QPainterPath wave;
        wave.moveTo(44, y);
        wave.cubicTo(72, y - 22, 100, y - 22, 128, y);
        wave.cubicTo(156, y + 22, 184, y + 22, 212, y);
        p.setPen(QPen(QColor(255, 255, 255, i == 0 ? 255 : 190), 18, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// One ICO entry as a BITMAPINFOHEADER image: bottom-up BGRA rows and an all-zero AND mask.
QByteArray dibEntry(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    QByteArray data;
    auto put32 = [&data](quint32 v) {
        v = qToLittleEndian(v);
        data.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto put16 = [&data](quint16 v) {
        v = qToLittleEndian(v);
        data.append(reinterpret_cast<const char*>(&v), 2);
    };
    put32(40);
    put32(static_cast<quint32>(w));
    put32(static_cast<quint32>(h * 2));
    put16(1);
    put16(32);
    put32(0);
    const int maskStride = ((w + 31) / 32) * 4;
    put32(static_cast<quint32>(w * h * 4 + maskStride * h));
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            data.append(static_cast<char>(qBlue(c)));
            data.append(static_cast<char>(qGreen(c)));
            data.append(static_cast<char>(qRed(c)));
            data.append(static_cast<char>(qAlpha(c)));
        }
    }
    data.append(QByteArray(maskStride * h, '\0'));
    return data;
}

QByteArray icoFile(const QList<int>& sizes) {
    QList<QByteArray> entries;
    for (int s : sizes) {
        entries << dibEntry(drawIcon(s));
    }
    QByteArray out;
    auto put32 = [&out](quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto put16 = [&out](quint16 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    };
    put16(0);
    put16(1);
    put16(static_cast<quint16>(sizes.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        out.append(static_cast<char>(s >= 256 ? 0 : s));
        out.append(static_cast<char>(s >= 256 ? 0 : s));
        out.append('\0');
        out.append('\0');
        put16(1);
        put16(32);
        put32(static_cast<quint32>(entries[i].size()));
        put32(offset);
        offset += static_cast<quint32>(entries[i].size());
    }
    for (const auto& e : entries) {
        out.append(e);
    }
    return out;
}

// The installer's pictures are plain 24-bit bitmaps (what its pages can show), so the icon is drawn
// onto an opaque background.
QImage opaque(QImage image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// The left column of the welcome and finish pages: the icon's blue from top to bottom with the
// icon large in the upper third and the two waves running out at the bottom.
QImage drawInstallerWelcome() {
    constexpr int w = 164;
    constexpr int h = 314;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(0x4F, 0x86, 0xF7));
    bg.setColorAt(1, QColor(0x1D, 0x4E, 0xD8));
    p.fillRect(image.rect(), bg);
    constexpr int icon = 112;
    p.drawImage(QPoint((w - icon) / 2, 48), drawIcon(icon));
    for (int i = 0; i < 2; ++i) {
        const double y = h - 70 + i * 26;
        QPainterPath wave;
        wave.moveTo(-20, y);
        for (int x = -20; x < w + 40; x += 60) {
            wave.cubicTo(x + 15, y - 14, x + 30, y - 14, x + 30, y);
            wave.cubicTo(x + 45, y + 14, x + 60, y + 14, x + 60, y);
        }
        p.setPen(QPen(QColor(255, 255, 255, i == 0 ? 110 : 70), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave);
    }
    p.end();
    return opaque(image);
}

// The header's corner: the icon at the right on the page's white.
QImage drawInstallerHeader() {
    constexpr int w = 150;
    constexpr int h = 57;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    constexpr int icon = 44;
    p.drawImage(QPoint(w - icon - 8, (h - icon) / 2), drawIcon(icon));
    p.end();
    return opaque(image);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The sizes of the hicolor theme's fixed-size application icon folders.
const QList<int> hicolorSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

int writeHicolor(const QString& dir, const QString& name) {
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) {
        std::fprintf(stderr, "tidewick_make_icons: not an icon name: %s\n", qPrintable(name));
        return 2;
    }
    for (int size : hicolorSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !drawIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "tidewick_make_icons: could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%lld hicolor icons written\n", static_cast<long long>(hicolorSizes.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // It only draws into images: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--hicolor") == 0) {
        if (argc != 4) {
            std::fprintf(stderr, "usage: tidewick_make_icons --hicolor DIR NAME\n");
            return 2;
        }
        return writeHicolor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    const QList<int> sizes{16, 20, 24, 32, 48, 64, 256};
    const QByteArray ico = icoFile(sizes);
    const bool ok = writeFile(dir + QStringLiteral("/app_icon.ico"), ico) &&
                    writeFile(dir + QStringLiteral("/tray_icon.ico"), ico) &&
                    drawIcon(256).save(dir + QStringLiteral("/app_icon.png"), "PNG") &&
                    drawInstallerWelcome().save(dir + QStringLiteral("/installer_welcome.bmp"), "BMP") &&
                    drawInstallerHeader().save(dir + QStringLiteral("/installer_header.bmp"), "BMP");
    std::fprintf(ok ? stdout : stderr, ok ? "icons written\n" : "could not write the icons\n");
    return ok ? 0 : 1;
}
