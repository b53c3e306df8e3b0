// Saves snapshots of both state files in a loop until it is killed. Snapshot n holds n % 40 + 1
// log lines, each naming n, and the hidden id n: a reader can tell whether a file holds one whole
// snapshot. Once the first snapshot of both files is on disk it prints "saved" on a line of its own,
// so the parent kills it only while it is really writing, however slow the machine is.

#include "core/desktop_store.h"
#include "core/models.h"
#include "fakes.h"
#include "test_support.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tidewick;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    FileReceiverStore store(QString::fromLocal8Bit(argv[1]), std::make_shared<test::ReversingProtector>());
    for (qint64 n = 1;; ++n) {
        QList<LogEntry> logs;
        const qint64 count = n % 40 + 1;
        for (qint64 i = 0; i < count; ++i) {
            logs.append(
                LogEntry(i + 1, QStringLiteral("2025-01-01T00:00:00.000"), QStringLiteral("info"),
                         QStringLiteral("snapshot %1 line %2 %3").arg(n).arg(i).arg(QString(200, u'x'))));
        }
        ReceiverPersistedState state{{}, logs, {n}};
        if (n == 1) {
            test::runTask(store.saveState(std::move(state)));
        } else {
            (void)store.enqueueSaveState(std::move(state));
        }
        test::runTask(store.saveConfig(AgentConfig{QStringLiteral("https://x"),
                                                   QStringLiteral("t%1").arg(n),
                                                   QStringLiteral("secret%1").arg(n),
                                                   true,
                                                   {}}));
        if (n == 1) {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
    }
}
