#pragma once

// Screenshots of widgets for screen tests: written as PNG files to TIDEWICK_SCREENSHOT_DIR
// (the build folder's screenshots/ under ctest), or to the temporary folder when it is unset.

#include <QImage>
#include <QString>

class QWidget;

namespace tidewick::test {

// Lays the widget out at its current size, renders it and saves "<name>.png". Returns the path of
// the file, or "" when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);
// The rendered image of the widget (what saveScreenshot writes).
QImage renderWidget(QWidget* widget);

} // namespace tidewick::test
