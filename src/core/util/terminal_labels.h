#pragma once

#include <QString>

namespace tidewick {

// "Ctrl + V" for "ctrl_v", "Ctrl + Shift + V" for anything else.
QString labelPasteShortcut(const QString& pasteShortcut);
// Display text of the terminal's letter-case mode.
QString labelTextCaseMode(const QString& textCaseMode);

} // namespace tidewick
