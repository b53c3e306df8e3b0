#pragma once

// Shared pieces of the home, message, log and help pane tests: a controller filled with fixtures,
// a themed host window for a pane, and input helpers.

#include "controller_fixture.h"
#include "receiver/receiver_controller.h"
#include "screenshot.h"
#include "ui/kit/wrapped_text.h"
#include "ui/theme/tidewick_theme.h"
#include "ui_seams.h"
#include "wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace tidewick::test {

inline void useTheme(ThemeBrightness brightness) {
    applyTidewickTheme(qApp, buildTidewickTheme(brightness));
}

// `count` messages on `day`, one minute apart, newest first, local ids from firstId up (the
// newest has the highest id) and delivery ids 1000 + id.
inline QList<MessageEntry> messagesOnDay(const QString& day, int count, qint64 firstId,
                                         const QString& status = QStringLiteral("received")) {
    QList<MessageEntry> out;
    for (int i = count - 1; i >= 0; --i) {
        const qint64 id = firstId + i;
        const QString at = QStringLiteral("%1T08:%2:%3.000")
                               .arg(day)
                               .arg(i / 60, 2, 10, QChar(u'0'))
                               .arg(i % 60, 2, 10, QChar(u'0'));
        out.append(message(id, at, status, 1000 + id));
    }
    return out;
}

inline MessageEntry fileMessage(qint64 id, const QString& receivedAt, const QString& fileName,
                                const QString& body, const QString& downloadUrl, qint64 size = 0) {
    MessageEntry::Fields f;
    f.id = id;
    f.deliveryId = 500 + id;
    f.body = body;
    f.receivedAt = receivedAt;
    f.day = receivedAt.left(10);
    f.status = QStringLiteral("done");
    f.contentType = QStringLiteral("file");
    f.fileName = fileName;
    f.fileSize = size;
    f.downloadUrl = downloadUrl;
    return MessageEntry(std::move(f));
}

// Log lines with ids 1…count, one second apart (id 1 oldest), levels cycling info, warn, error,
// debug unless one level is given.
inline QList<LogEntry> logLines(int count, const QString& level = {}) {
    static const QStringList levels = {QStringLiteral("info"), QStringLiteral("warn"),
                                       QStringLiteral("error"), QStringLiteral("debug")};
    QList<LogEntry> out;
    for (int i = count; i >= 1; --i) {
        const QString at = QStringLiteral("2025-03-07T10:%1:%2.000")
                               .arg(i / 60, 2, 10, QChar(u'0'))
                               .arg(i % 60, 2, 10, QChar(u'0'));
        out.append(LogEntry(i, at, level.isEmpty() ? levels.at(i % 4) : level,
                            QStringLiteral("第 %1 行日志").arg(i)));
    }
    return out;
}

// A controller loaded with the given messages and log lines (the lines that loading itself writes
// are removed again, so the log holds exactly `logs`).
struct FilledController {
    ControllerFixture f;
    ReceiverController& c = *f.controller;

    explicit FilledController(const QList<MessageEntry>& messages = {}, const QList<LogEntry>& logs = {}) {
        f.writeState(ReceiverPersistedState{messages, logs, {}});
        f.load();
        QList<qint64> added;
        for (const LogEntry& l : c.logs()) {
            if (!logs.contains(l)) {
                added.append(l.id());
            }
        }
        for (const qint64 id : added) {
            c.runLogFeature().deleteLog(id);
        }
    }
};

// A themed top-level window holding one pane, shown on the offscreen platform.
struct PaneHost {
    QWidget window;
    QWidget* pane = nullptr;

    PaneHost(int width = 1100, int height = 760) {
        window.setProperty("twRole", QStringLiteral("page"));
        window.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        window.resize(width, height);
    }
    template <typename T> T* hold(T* widget) {
        pane = widget;
        window.layout()->addWidget(widget);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            qWarning("the pane window was not exposed");
        }
        settle();
        return widget;
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A text message of `body` on 2025-03-07.
inline MessageEntry textMessage(qint64 id, const QString& body,
                                const QString& status = QStringLiteral("done")) {
    MessageEntry::Fields f;
    f.id = id;
    f.deliveryId = 7000 + id;
    f.body = body;
    f.receivedAt = QStringLiteral("2025-03-07T09:%1:00.000").arg(id % 60, 2, 10, QChar(u'0'));
    f.day = f.receivedAt.left(10);
    f.status = status;
    return MessageEntry(std::move(f));
}

// A long text: words and line breaks, as a pasted document has them.
inline QString longText(qsizetype size) {
    const QString piece = QStringLiteral("潮汐灯芯 long text 长文本测试 0123456789\n");
    QString text;
    text.reserve(size);
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    text += QString(size - text.size(), u'字');
    return text;
}

// The most characters any label or wrapped text under `root` holds for layout.
inline qsizetype longestShownText(QWidget* root) {
    qsizetype longest = 0;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        longest = std::max(longest, label->text().size());
    }
    for (const ui::PaneText* text : root->findChildren<ui::PaneText*>()) {
        qsizetype shown = 0;
        for (const QString& line : text->shownLines()) {
            shown += line.size();
        }
        longest = std::max(longest, shown);
    }
    return longest;
}

// Whether the event loop answers: a zero timer fires within the (generous) time.
inline bool eventLoopAnswers(int withinMs = 10000) {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    return waitUntil([&] { return fired; }, withinMs);
}

inline void clickWidget(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    PaneHost::settle();
}

} // namespace tidewick::test
