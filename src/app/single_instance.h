#pragma once

// One receiver per state folder: two receivers with the same identity would fight over the
// session. The first start holds a lock file and listens on a local socket; a later start finds
// the lock held, asks the running one to show its window and ends.

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace tidewick {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // Claims the state folder. Nothing when another receiver holds it: that one has then been
    // asked to show its window (if it could be reached).
    static std::unique_ptr<SingleInstance> claim(const QString& stateFolder);
    // The local socket name and lock file used for a state folder.
    static QString serverName(const QString& stateFolder);
    static QString lockPath(const QString& stateFolder);

signals:
    // Another start of the program asked for the window.
    void activationRequested();

private:
    SingleInstance(const QString& lockPath);
    bool _listen(const QString& name);

    QLockFile _lock;
    QLocalServer* _server = nullptr;
};

} // namespace tidewick
