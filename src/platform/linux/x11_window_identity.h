#pragma once

// Who a window belongs to, as the X server and the process table tell: its class, its process and
// that process's program (what the paste rules match and the focus checks compare).

#include <QString>

#include <X11/Xlib.h>

namespace tidewick {

// The class of a window (WM_CLASS's class, else its instance), and the instance when asked for.
QString classOf(Display* display, Window window, QString* instance = nullptr);
// The file name of a process's program (its executable, else its command name); "" when unknown.
QString executableOf(qint64 processId);
// The process that owns a client window, as its toolkit says (_NET_WM_PID); 0 when it says nothing.
qint64 processOf(Display* display, Window window);

} // namespace tidewick
