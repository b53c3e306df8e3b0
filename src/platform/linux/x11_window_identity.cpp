#include <QFile>
#include <QFileInfo>

// It includes Xlib, whose macros must come after Qt's headers.
#include "platform/linux/x11_window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace tidewick {

QString classOf(Display* display, Window window, QString* instance) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    QString name = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
    const QString resName = hint.res_name ? QString::fromLocal8Bit(hint.res_name) : QString();
    if (name.isEmpty())
        name = resName;
    if (instance)
        *instance = resName;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return name;
}

QString executableOf(qint64 processId) {
    if (processId <= 0)
        return {};
    const QString base = QStringLiteral("/proc/%1/").arg(processId);
    const QString target = QFile::symLinkTarget(base + QStringLiteral("exe"));
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    QFile comm(base + QStringLiteral("comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.read(64)).trimmed();
    return {};
}

qint64 processOf(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data)
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace tidewick
