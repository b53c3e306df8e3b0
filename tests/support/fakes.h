#pragma once

// Fakes of the platform collaborators for controller tests.

#include "core/delivery_processor.h"
#include "core/notification_service.h"
#include "core/secret_protector.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <optional>
#include <stdexcept>

namespace tidewick::test {

// Records every delivery; answers with a fixed result or raises a DeliveryException.
class RecordingDeliveryProcessor final : public DeliveryProcessor {
public:
    struct Call {
        QString text;
        qint64 deliveryId = 0;
        DeliveryOptions options;
    };

    QList<Call> calls;
    // When set, the next deliveries raise this text (with this reason to paste by hand, when not empty).
    std::optional<QString> failWith;
    QString failReason;
    // A held delivery that a newer message interrupted meanwhile (options.interrupted) raises this text
    // when released; one whose session ended raises the typing's own text for that.
    QString interruptedError = QStringLiteral("模拟键入被新消息打断");
    // Result for manual-copy deliveries and for paste deliveries.
    DeliveryResult pasteResult{true, false, false, QString()};
    // While set, each delivery stays in progress after being recorded until release().
    bool hold = false;
    // What clipboardRestoreLimit() answers ("": the desktop can restore the clipboard).
    QString restoreLimit;
    QString clipboardRestoreLimit() const override { return restoreLimit; }

    // A delivery is in progress, held.
    bool holding() const { return static_cast<bool>(_held); }
    // Lets the held delivery (if any) and every later one go on.
    void release() {
        hold = false;
        if (const std::coroutine_handle<> handle = std::exchange(_held, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override {
        calls.append({text, deliveryId, options});
        if (hold) {
            co_await Held{this};
        }
        if (const TypingStop stop = options.interrupted ? options.interrupted() : TypingStop::NotStopped;
            stop == TypingStop::NewMessage) {
            throw DeliveryException(interruptedError);
        } else if (stop != TypingStop::NotStopped) {
            throw DeliveryException(QString::fromStdString(typingStoppedText(stop, 0, size_t(text.size()))));
        }
        if (failWith) {
            throw DeliveryException(*failWith, failReason);
        }
        if (text.trimmed().isEmpty()) {
            co_return DeliveryResult{};
        }
        if (options.manualCopy) {
            co_return DeliveryResult{true, true, false, QStringLiteral("手动粘贴模式")};
        }
        co_return pasteResult;
    }

private:
    struct Held {
        RecordingDeliveryProcessor* owner;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner->_held = handle; }
        void await_resume() const {}
    };
    std::coroutine_handle<> _held;
};

// Records every hint; can be made to fail like a missing notification facility.
class FakeNotificationService final : public ReceiverNotificationService {
public:
    QStringList shown;
    bool fail = false;

    QStringList reasons; // the reason of each hint, "" for the plain hint

    // Like a notification server over a bus: the hint is handed over at once, the server answers
    // after answerAfterMs (0: at once) and then refuses it when refuseLater is set.
    int answerAfterMs = 0;
    bool refuseLater = false;
    int unanswered = 0;

    QCoro::Task<void> showManualPasteHint(QString text) override {
        co_await showManualPasteHintWithReason(std::move(text), QString());
    }
    QCoro::Task<void> showManualPasteHintWithReason(QString text, QString reason) override {
        if (fail) {
            throw std::runtime_error("notification service unavailable");
        }
        shown.append(text);
        reasons.append(reason);
        if (answerAfterMs > 0) {
            ++unanswered;
            QTimer answer;
            answer.setSingleShot(true);
            answer.start(answerAfterMs);
            co_await answer;
            --unanswered;
            if (refuseLater) {
                throw std::runtime_error("org.freedesktop.DBus.Error.NoReply: no answer");
            }
        }
    }
};

// A reversible stand-in for the platform's data protection: "prot:" + reversed text. While
// `unavailable` is set it behaves like a locked keyring: protecting and unprotecting a credential
// fail with SecretUnavailableError (the store calls it from its pool threads).
class ReversingProtector final : public SecretProtector {
public:
    std::atomic<bool> unavailable{false};
    std::atomic<int> reads{0};
    std::atomic<int> quietReads{0};

    QString protect(const QString& plain) override {
        if (plain.isEmpty()) {
            return plain;
        }
        if (unavailable) {
            throw SecretUnavailableError("系统密钥环已锁定");
        }
        return QStringLiteral("prot:") + reversed(plain);
    }
    bool isProtected(const QString& stored) const override {
        return stored.startsWith(QStringLiteral("prot:"));
    }
    QString unprotect(const QString& stored) override {
        ++reads;
        return read(stored);
    }
    QString unprotectQuietly(const QString& stored) override {
        ++quietReads;
        return read(stored);
    }

private:
    QString read(const QString& stored) const {
        const QString body = stored.mid(5);
        if (body.startsWith(u'!')) {
            throw std::runtime_error("cannot unprotect");
        }
        if (unavailable) {
            throw SecretUnavailableError("系统密钥环已锁定");
        }
        return reversed(body);
    }

private:
    static QString reversed(const QString& s) {
        QString out = s;
        std::reverse(out.begin(), out.end());
        return out;
    }
};

} // namespace tidewick::test
