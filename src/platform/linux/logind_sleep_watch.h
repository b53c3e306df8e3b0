#pragma once

// logind's PrepareForSleep(false) on a system bus: the system came back from sleep. The bus is given,
// so that tests run it against a logind of their own on a private bus.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tidewick {

class LogindSleepWatch final : public QObject {
    Q_OBJECT

public:
    // Listens on `bus` at once; whether logind is there is asked without waiting, and its absence
    // told through unavailable().
    explicit LogindSleepWatch(QDBusConnection bus, QObject* parent = nullptr);

Q_SIGNALS:
    void resumed();
    void unavailable(const QString& line);

private Q_SLOTS:
    void _prepareForSleep(bool sleeping);

private:
    QDBusConnection _bus;
};

} // namespace tidewick
