/*
 * Renders a widget to an image and stores it as a PNG; each save renders afresh, and an empty path
 * stands for a folder or file that could not be written.
 */
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QWidget>

namespace tidewick::test {

QImage renderWidget(QWidget* widget) {
    widget->ensurePolished();
    if (widget->layout()) {
        widget->layout()->activate();
    }
    // Handles events posted by the layout pass before the grab.
    QApplication::processEvents();
    return widget->grab().toImage();
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = QDir::temp().filePath(QStringLiteral("tidewick-screenshots"));
    }
    if (!QDir().mkpath(dir)) {
        return {};
    }
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return renderWidget(widget).save(path, "PNG") ? path : QString();
}

} // namespace tidewick::test
