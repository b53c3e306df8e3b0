#include "platform/linux/wayland_clipboard_restore.h"

#include "core/clipboard_writer.h"

#include "platform/clipboard_restore_notes.h"
#include "platform/delivery_delay.h"

#include <QCoro/QCoroProcess>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString textType = u"text/plain;charset=utf-8"_s;

// The types under which wl-copy offers a text of a text type (the type asked for comes first).
const QStringList textAliases{u"text/plain;charset=utf-8"_s, u"text/plain"_s, u"UTF8_STRING"_s, u"STRING"_s,
                              u"TEXT"_s};

bool isTextType(const QString& type) {
    return textAliases.contains(type) || type.startsWith(u"text/"_s);
}

QString firstLine(const QByteArray& output) {
    return QString::fromLocal8Bit(output).trimmed().section(u'\n', 0, 0).trimmed();
}

// wl-paste's word for a clipboard that holds nothing.
bool saysNoSelection(const QByteArray& err) {
    return err.contains("No selection") || err.contains("Nothing is copied");
}

// Why the earlier content could not be read, for the run log.
QString readFailure(const WaylandToolRun& read, const WaylandClipboardTools& tools) {
    if (read.timedOut)
        return u"原有内容未能在 %1 毫秒内读完"_s.arg(qint64(tools.limit.count()));
    if (read.tooLarge)
        return u"原有内容超过 %1 MB"_s.arg(clipboardSnapshotMaxBytes >> 20);
    return read.failure;
}

} // namespace

QCoro::Task<WaylandToolRun> runWaylandTool(QString program, WaylandClipboardTools tools,
                                           QStringList arguments, QByteArray input, qsizetype maxBytes) {
    const QString name = program.section(u'/', -1);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(tools.environment);
    QByteArray out;
    bool tooLarge = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        out += process.readAllStandardOutput();
        if (out.size() > maxBytes && !tooLarge) {
            tooLarge = true;
            process.kill();
        }
    });
    const bool started = co_await qCoro(process).start();
    if (!started) {
        WaylandToolRun failed;
        failed.failure = u"无法启动 "_s + name + u"："_s + process.errorString();
        co_return failed;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    const bool finished = co_await qCoro(process).waitForFinished(tools.limit);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        WaylandToolRun late;
        late.timedOut = true;
        late.failure = name + u" 在 %1 毫秒内没有完成"_s.arg(qint64(tools.limit.count()));
        co_return late;
    }
    out += process.readAllStandardOutput();
    WaylandToolRun outcome;
    if (tooLarge || out.size() > maxBytes) {
        outcome.tooLarge = true;
        outcome.failure = name + u" 的输出过大"_s;
        co_return outcome;
    }
    outcome.out = std::move(out);
    outcome.err = process.readAllStandardError();
    outcome.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!outcome.ok) {
        outcome.failure = name + u" 失败（退出码 "_s + QString::number(process.exitCode()) + u"）"_s;
        if (const QString line = firstLine(outcome.err); !line.isEmpty())
            outcome.failure += u"："_s + line;
    }
    co_return outcome;
}

QCoro::Task<ClipboardSnapshotOutcome> readWaylandClipboard(WaylandClipboardTools tools) {
    const QStringList listArguments{u"--list-types"_s};
    const WaylandToolRun listed =
        co_await runWaylandTool(tools.wlPaste, tools, listArguments, QByteArray(), clipboardSnapshotMaxBytes);
    if (!listed.ok) {
        if (!listed.timedOut && !listed.tooLarge && saysNoSelection(listed.err))
            co_return ClipboardSnapshotOutcome{ClipboardSnapshot{}, {}}; // nothing was copied
        co_return ClipboardSnapshotOutcome{std::nullopt, readFailure(listed, tools)};
    }
    QStringList types;
    for (const QByteArray& line : listed.out.split('\n')) {
        const QString type = QString::fromUtf8(line).trimmed();
        if (!type.isEmpty() && !types.contains(type))
            types.append(type);
    }
    ClipboardSnapshot snapshot;
    qsizetype total = 0;
    for (const QString& type : types) {
        const QStringList arguments{u"--no-newline"_s, u"--type"_s, type};
        const WaylandToolRun read = co_await runWaylandTool(tools.wlPaste, tools, arguments, QByteArray(),
                                                            clipboardSnapshotMaxBytes - total);
        if (read.tooLarge)
            co_return ClipboardSnapshotOutcome{std::nullopt, readFailure(read, tools)};
        if (!read.ok)
            co_return ClipboardSnapshotOutcome{std::nullopt, u"类型 "_s + type + u" 读取失败："_s +
                                                                 readFailure(read, tools)};
        total += read.out.size();
        snapshot.formats.append({type, read.out});
    }
    co_return ClipboardSnapshotOutcome{std::move(snapshot), {}};
}

QCoro::Task<WatchedCopy> startWatchedCopy(WaylandClipboardTools tools, QByteArray bytes, bool pasteOnce) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(tools.wlCopy);
    QStringList arguments{u"--foreground"_s};
    if (pasteOnce)
        arguments << u"--paste-once"_s;
    arguments << u"--type"_s << textType;
    process->setArguments(arguments);
    process->setProcessEnvironment(tools.environment);
    const bool started = co_await qCoro(*process).start();
    if (!started)
        co_return WatchedCopy{nullptr, u"无法启动 wl-copy："_s + process->errorString()};
    process->write(bytes);
    process->closeWriteChannel();
    co_return WatchedCopy{std::move(process), {}};
}

QCoro::Task<WatchedCopy> writeWatchedCopy(WaylandClipboardTools tools, QByteArray bytes) {
    WatchedCopy copy = co_await startWatchedCopy(tools, bytes, false);
    if (!copy.process)
        co_return copy;
    // This wl-copy serves every read, so the read-back costs the target nothing.
    const QStringList pasteArguments{u"--no-newline"_s, u"--type"_s, textType};
    QElapsedTimer clock;
    clock.start();
    QString failure = u"剪贴板内容与收到的文本不一致"_s;
    while (clock.elapsed() < watchedCopyLimit.count()) {
        if (copy.process->state() == QProcess::NotRunning) {
            failure = u"wl-copy 提前退出（退出码 "_s + QString::number(copy.process->exitCode()) + u"）"_s;
            break;
        }
        const WaylandToolRun back = co_await runWaylandTool(tools.wlPaste, tools, pasteArguments,
                                                            QByteArray(), clipboardSnapshotMaxBytes);
        if (back.ok && back.out == bytes)
            co_return copy;
        if (!back.ok)
            failure = back.failure;
        co_await waitWithoutBlocking(clipboardRetryInterval);
    }
    copy.process->kill();
    copy.process->waitForFinished(1000);
    co_return WatchedCopy{nullptr, failure};
}

QCoro::Task<WatchedCopy> handOverToPasteOnce(WaylandClipboardTools tools, QByteArray bytes,
                                             QProcess* holder) {
    if (holder->state() == QProcess::NotRunning)
        co_return WatchedCopy{nullptr, u"其间另有程序写入了剪贴板"_s};
    WatchedCopy once = co_await startWatchedCopy(tools, bytes, true);
    if (!once.process)
        co_return once;
    // The holder ends once the compositor has given the selection to the paste-once copy.
    if (holder->state() != QProcess::NotRunning)
        co_await qCoro(*holder).waitForFinished(watchedCopyLimit);
    if (holder->state() == QProcess::NotRunning && once.process->state() != QProcess::NotRunning)
        co_return once;
    once.process->kill();
    once.process->waitForFinished(1000);
    co_return WatchedCopy{nullptr, u"wl-copy --paste-once 未能接管剪贴板"_s};
}

QCoro::Task<QString> copyToStay(WaylandClipboardTools tools, QByteArray bytes) {
    const QStringList copyArguments{u"--type"_s, textType};
    const WaylandToolRun copied =
        co_await runWaylandTool(tools.wlCopy, tools, copyArguments, bytes, clipboardSnapshotMaxBytes);
    co_return copied.ok ? QString() : copied.failure;
}

WaylandRestoreChoice waylandRestoreChoice(const ClipboardSnapshot& snapshot) {
    if (snapshot.formats.isEmpty())
        return {};
    // The type whose one wl-copy offers the most of the snapshot again: a text type brings the text
    // aliases along, which count only where they held the same bytes (a page's text/html and its
    // text/plain differ). Plain text first among equals.
    const auto coverage = [&](const QPair<QString, QByteArray>& chosen) {
        qsizetype covered = 0;
        for (const auto& other : snapshot.formats) {
            if (other.first == chosen.first ||
                (isTextType(chosen.first) && textAliases.contains(other.first) &&
                 other.second == chosen.second))
                ++covered;
        }
        return covered;
    };
    const auto rank = [](const QString& type) {
        const qsizetype at = textAliases.indexOf(type);
        return at < 0 ? textAliases.size() : at;
    };
    const QPair<QString, QByteArray>* best = nullptr;
    qsizetype bestCoverage = 0;
    for (const auto& format : snapshot.formats) {
        const qsizetype covered = coverage(format);
        if (!best || covered > bestCoverage ||
            (covered == bestCoverage && rank(format.first) < rank(best->first))) {
            best = &format;
            bestCoverage = covered;
        }
    }
    return {best->first, snapshot.formats.size() - bestCoverage};
}

WaylandClipboardRestore::WaylandClipboardRestore(std::unique_ptr<QProcess> pasteOnce, QByteArray text,
                                                 ClipboardSnapshot snapshot, qint64 deliveryId,
                                                 WaylandClipboardTools tools,
                                                 std::function<void(bool warning, QString line)> note)
    : _pasteOnce(std::move(pasteOnce)), _text(std::move(text)), _snapshot(std::move(snapshot)),
      _deliveryId(deliveryId), _tools(std::move(tools)), _note(std::move(note)) {
    _limit.setSingleShot(true);
    _stepLimit.setSingleShot(true);
    connect(&_limit, &QTimer::timeout, this, &WaylandClipboardRestore::unread);
    connect(&_stepLimit, &QTimer::timeout, this, [this] {
        auto done = std::exchange(_stepDone, {});
        stopStep();
        if (done)
            done(false, {}, QByteArrayLiteral("no answer within the time limit"));
    });
    if (_pasteOnce->state() == QProcess::NotRunning) {
        // Served (or replaced) while the keys were still going out.
        QTimer::singleShot(0, this, &WaylandClipboardRestore::served);
    } else {
        connect(_pasteOnce.get(), &QProcess::finished, this, &WaylandClipboardRestore::served);
        _limit.start(readLimit);
    }
}

WaylandClipboardRestore::~WaylandClipboardRestore() {
    _stepDone = {};
    stopStep();
    if (_pasteOnce) {
        _pasteOnce->disconnect(this);
        if (_pasteOnce->state() != QProcess::NotRunning) {
            _pasteOnce->kill();
            _pasteOnce->waitForFinished(1000);
        }
    }
}

std::optional<ClipboardSnapshot> WaylandClipboardRestore::supersede(bool carry) {
    if (_finished)
        return std::nullopt;
    const bool waiting = !_step && _pasteOnce->state() != QProcess::NotRunning;
    if (waiting && carry) {
        _finished = true;
        _limit.stop();
        return _snapshot;
    }
    _stepDone = {};
    stopStep();
    finish(false, u"新消息的文本已写入剪贴板"_s);
    return std::nullopt;
}

void WaylandClipboardRestore::served() {
    if (_finished || _step)
        return;
    _limit.stop();
    if (_pasteOnce->exitStatus() != QProcess::NormalExit || _pasteOnce->exitCode() != 0) {
        QString line = u"wl-copy 异常退出（退出码 "_s + QString::number(_pasteOnce->exitCode()) + u"）"_s;
        if (const QString err = firstLine(_pasteOnce->readAllStandardError()); !err.isEmpty())
            line += u"："_s + err;
        finish(true, line);
        return;
    }
    // wl-copy ends after one paste and after another program's copy alike: what the clipboard holds
    // now tells the two apart. Ours, once served, is withdrawn and leaves it empty.
    runStep(_tools.wlPaste, {u"--list-types"_s}, {}, [this](bool ok, QByteArray out, QByteArray err) {
        if (ok && !out.trimmed().isEmpty()) {
            finish(false, restore_notes::copiedMeanwhile());
            return;
        }
        if (!ok && !saysNoSelection(err)) {
            finish(true, u"无法确认剪贴板状态（wl-paste："_s + firstLine(err) + u"），未恢复"_s);
            return;
        }
        restore();
    });
}

void WaylandClipboardRestore::restore() {
    if (_snapshot.formats.isEmpty()) {
        restored(restore_notes::restored(_deliveryId, u"目标已读取文本，原先为空"_s));
        return;
    }
    const WaylandRestoreChoice choice = waylandRestoreChoice(_snapshot);
    QByteArray bytes;
    for (const auto& [type, data] : _snapshot.formats) {
        if (type == choice.type)
            bytes = data;
    }
    runStep(_tools.wlCopy, {u"--type"_s, choice.type}, bytes,
            [this, choice, count = _snapshot.formats.size()](bool ok, QByteArray, QByteArray err) {
                if (!ok) {
                    finish(true, u"wl-copy 失败："_s + firstLine(err));
                    return;
                }
                QString how = restore_notes::formatsRestored(count - choice.leftOut);
                if (choice.leftOut > 0)
                    how += u"；wl-copy 只能提供一种类型，另有 %1 种格式未恢复"_s.arg(choice.leftOut);
                restored(restore_notes::restored(_deliveryId, how));
            });
}

void WaylandClipboardRestore::unread() {
    if (_finished || _step)
        return;
    // Nobody read ours: an ordinary wl-copy keeps the text there (and replaces the paste-once one).
    _pasteOnce->disconnect(this);
    runStep(_tools.wlCopy, {u"--type"_s, textType}, _text, [this](bool ok, QByteArray, QByteArray err) {
        const QString line = u"目标在 %1 秒内未读取文本，文本留在剪贴板"_s.arg(readLimit.count() / 1000);
        finish(!ok, ok ? line : line + u"（wl-copy 失败："_s + firstLine(err) + u"）"_s);
    });
}

void WaylandClipboardRestore::runStep(const QString& program, const QStringList& arguments,
                                      const QByteArray& input,
                                      std::function<void(bool ok, QByteArray out, QByteArray err)> done) {
    if (_step) {
        // (Possibly inside a signal of that process: deleted once it has returned.)
        _step->disconnect(this);
        _step.release()->deleteLater();
    }
    _step = std::make_unique<QProcess>();
    _step->setProgram(program);
    _step->setArguments(arguments);
    _step->setProcessEnvironment(_tools.environment);
    _stepDone = std::move(done);
    QProcess* step = _step.get();
    connect(step, &QProcess::finished, this, [this, step](int code, QProcess::ExitStatus status) {
        if (auto done = std::exchange(_stepDone, {})) {
            _stepLimit.stop();
            done(status == QProcess::NormalExit && code == 0, step->readAllStandardOutput(),
                 step->readAllStandardError());
        }
    });
    connect(step, &QProcess::errorOccurred, this, [this, step](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (auto done = std::exchange(_stepDone, {})) {
            _stepLimit.stop();
            done(false, {}, step->errorString().toLocal8Bit());
        }
    });
    _stepLimit.start(_tools.limit);
    step->start();
    if (!input.isEmpty())
        step->write(input);
    step->closeWriteChannel();
}

void WaylandClipboardRestore::stopStep() {
    _stepLimit.stop();
    if (_step) {
        _step->disconnect(this);
        if (_step->state() != QProcess::NotRunning) {
            _step->kill();
            _step->waitForFinished(1000);
        }
    }
}

void WaylandClipboardRestore::restored(const QString& line) {
    _finished = true;
    _limit.stop();
    if (_note)
        _note(false, line);
}

void WaylandClipboardRestore::finish(bool warning, const QString& line) {
    _finished = true;
    _limit.stop();
    if (_note)
        _note(warning, restore_notes::notRestored(_deliveryId, line));
}

} // namespace tidewick
