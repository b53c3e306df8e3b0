#include "features/session/session_feature.h"

#include "core/delivery_processor.h"
#include "core/detached.h"
#include "core/errors.h"
#include "core/notification_service.h"
#include "core/service_http.h"
#include "core/system_events.h"
#include "core/text_bounds.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/receiver_context.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroWebSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <deque>
#include <memory>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

// The frames of the session: each read, recorded, delivered and acknowledged in order.

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// What was tried when the keys went to a control not known to take text: Enter only when it was
// pressed, and typing named as such.
QString attemptedText(const DeliveryOptions& options) {
    if (options.typeText) {
        return options.autoEnter ? u"已尝试自动输入并回车；如果没有输入成功，请手动按 Ctrl+V"_s
                                 : u"已尝试自动输入；如果没有输入成功，请手动按 Ctrl+V"_s;
    }
    return options.autoEnter ? u"已尝试自动粘贴并回车；如果没有粘贴成功，请手动按 Ctrl+V"_s
                             : u"已尝试自动粘贴；如果没有粘贴成功，请手动按 Ctrl+V"_s;
}

// The text of a delivery or send error: the message of our own errors, else the standard form.
QString failureDetail(const std::exception& e) {
    return errorText(e);
}

} // namespace

qint64 SessionFeature::_pushMessage(qint64 deliveryId, const QString& body, const QString& contentType,
                                    const QString& downloadUrl, const QString& fileName, qint64 fileSize,
                                    qint64 fullTextLength) {
    const qint64 id =
        _messages.addReceived(deliveryId, body, contentType, downloadUrl, fileName, fileSize, fullTextLength)
            .id();
    _context.saveState();
    _context.notifyChanged();
    return id;
}

void SessionFeature::_setMessageStatus(qint64 id, MessageStatus status, const QString& detail) {
    _messages.setStatus(id, status, detail);
    _context.saveState();
    _context.notifyChanged();
}

void SessionFeature::_noteFrameDuringTyping(const QString& text) {
    if (!_typingInProgress || _typingInterrupted) {
        return;
    }
    const QJsonValue value = json::parse(text.toUtf8());
    if (value.isObject() && value.toObject().value("type"_L1) == "paste"_L1) {
        _typingInterrupted = true;
    }
}

QCoro::Task<void> SessionFeature::handleFrame(QString text) {
    // The frame's text and its JSON form go as soon as its keys are read: a large text is then held
    // once while it is delivered, not three times.
    QJsonObject frame;
    {
        const QJsonValue value = json::parse(text.toUtf8());
        text = QString();
        if (!value.isObject()) {
            co_return;
        }
        frame = value.toObject();
    }
    const QString type = json::readText(frame, "type"_L1);
    if (type == u"pong") {
        _context.setStatus(u"收到 pong"_s);
        co_return;
    }
    if (type != u"paste") {
        _context.log(LogLevel::Debug, u"忽略未知帧 type="_s + type);
        co_return;
    }

    // The connection and the loop the frame came on: a typing that outlives them stops, and its
    // acknowledgement never goes out on a later session (another pairing's, perhaps).
    const QPointer<QWebSocket> frameSocket = _socket;
    const quint64 frameGeneration = _loopGeneration;

    _context.frameStarted();
    const auto handled = qScopeGuard([this, guard = QPointer<QObject>(_context.owner())] {
        if (guard) {
            _context.frameHandled();
        }
    });

    // Read every key before anything is recorded: a key of the wrong type rejects the whole frame.
    const qint64 deliveryId = json::readInt(frame, "delivery_id"_L1);
    const QString body = json::readText(frame, "body"_L1);
    const QString contentType = json::readText(frame, "content_type"_L1, u"text"_s);
    const QString fileName = json::readText(frame, "file_name"_L1);
    const qint64 fileSize = json::readInt(frame, "file_size"_L1);
    const QString downloadUrl = json::readText(frame, "download_url"_L1);
    const std::optional<QString> pasteShortcut = json::readOptionalText(frame, "paste_shortcut"_L1);
    const bool autoEnter = json::readFlag(frame, "auto_enter"_L1, true);
    frame = QJsonObject();

    DeliveryOptions options;
    options.pasteShortcut = pasteShortcut == u"ctrl_v"_s ? u"ctrl_v"_s : u"ctrl_shift_v"_s;
    options.autoEnter = autoEnter;
    options.manualCopy = _context.config().deliveryMode == DeliveryMode::ManualCopy;
    options.typeText = _context.config().deliveryMode == DeliveryMode::TypeText;
    options.keepOutOfClipboardHistory = !_context.config().keepInClipboardHistory;
    options.pasteRules = _context.pasteRules();
    options.restoreClipboard = _context.config().restoreClipboardAfterPaste;
    if (options.restoreClipboard) {
        // The restore ends after the frame was handled: its line goes to the run log as long as the
        // receiver is still there.
        options.restoreNote = [owner = QPointer<QObject>(_context.owner()),
                               context = &_context](bool warning, QString line) {
            if (owner)
                context->log(warning ? LogLevel::Warn : LogLevel::Info, line);
        };
    }

    const QString idText = QString::number(deliveryId);
    _context.log(LogLevel::Info, u"收到消息 delivery_id="_s + idText);
    const bool isFile = contentType != u"text" && !fileName.isEmpty();
    if (!isFile && body.size() > maxPasteTextLength) {
        _refuseOversizedText(deliveryId, body, contentType, downloadUrl, fileName, fileSize);
        co_return;
    }
    const qint64 id = _pushMessage(deliveryId, body, contentType, downloadUrl, fileName, fileSize);

    if (isFile) {
        _setMessageStatus(id, MessageStatus::Done, u"文件消息已记录，请在消息列表中打开或复制下载链接"_s);
        try {
            sendFrame({{u"type"_s, u"ack"_s}, {u"delivery_id"_s, deliveryId}, {u"ok"_s, true}});
            _context.log(LogLevel::Info, u"文件消息 ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
        } catch (const std::exception& e) {
            _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + failureDetail(e));
            _context.log(LogLevel::Error,
                         u"文件消息 ack 发送失败 delivery_id="_s + idText + u" err="_s + failureDetail(e));
        }
        co_return;
    }

    _setMessageStatus(id, MessageStatus::Processing,
                      options.manualCopy ? u"正在写入剪贴板并准备提醒手动粘贴"_s
                                         : u"正在处理本地剪贴板与按键"_s);
    QPointer<QObject> self(_context.owner());
    if (options.typeText) {
        // A paste frame that arrives while this text is being typed stops the typing.
        _typingInterrupted = false;
        _typingInProgress = true;
        options.interrupted = [self, session = QPointer<SessionFeature>(this), frameGeneration] {
            if (!self || !session || session->_loopGeneration != frameGeneration) {
                return TypingStop::SessionEnded;
            }
            return session->_typingInterrupted ? TypingStop::NewMessage : TypingStop::NotStopped;
        };
    }
    std::optional<DeliveryResult> result;
    QString deliveryError;
    QString manualPasteReason;
    try {
        result = co_await _context.deliveryProcessor().process(body, deliveryId, options);
    } catch (const DeliveryException& e) {
        deliveryError = e.message();
        manualPasteReason = e.manualPasteReason();
    } catch (const std::exception& e) {
        deliveryError = failureDetail(e);
    }
    if (!self) {
        co_return;
    }
    _typingInProgress = false;
    if (result && !result->pasteNote.isEmpty()) {
        _context.log(LogLevel::Info, u"粘贴方式 delivery_id="_s + idText + u" "_s + result->pasteNote);
    }
    if (!result) {
        // The reason goes to the run log too, not only to the acknowledgement and the message status.
        _context.log(LogLevel::Error, u"本地处理失败 delivery_id="_s + idText + u" err="_s + deliveryError);
    }
    // Only copied although keys were asked for: the desktop offers no way to send them, and the
    // result's detail says why; the hint and the status say it too.
    const bool copiedInstead = result && result->manualCopy && !options.manualCopy;
    if (copiedInstead && manualPasteReason.isEmpty()) {
        manualPasteReason = u"无法自动粘贴："_s + result->detail + u"。"_s;
    }
    const bool ok = result.has_value();
    std::optional<QString> ackError;
    try {
        if (_socket != frameSocket || _loopGeneration != frameGeneration) {
            throw ReceiverException(u"收到此消息的连接已结束"_s);
        }
        sendFrame({{u"type"_s, u"ack"_s},
                   {u"delivery_id"_s, deliveryId},
                   {u"ok"_s, ok},
                   {u"error"_s, ok ? QString() : deliveryError}});
    } catch (const std::exception& e) {
        ackError = failureDetail(e);
    }
    // Keys went to a control that is known to take no text: the hint says why the text may be missing.
    if (result && result->focusNotEditable && manualPasteReason.isEmpty()) {
        manualPasteReason = result->detail + u"，文本可能没有粘贴进去。"_s;
    }
    if ((result && (result->manualCopy || result->focusUncertain)) || !manualPasteReason.isEmpty()) {
        // The hint is handed to the system facility once the acknowledgement is on its way, and
        // its server's answer is not awaited: the phone does not wait for the desktop's
        // notification server. A facility that fails at once is logged right here (before the
        // acknowledgement's line), one that refuses later when its answer comes.
        startDetached(manualPasteReason.isEmpty()
                          ? _context.notifications().showManualPasteHint(body)
                          : _context.notifications().showManualPasteHintWithReason(body, manualPasteReason),
                      [this, self, idText](const QString& error) {
                          if (self) {
                              _context.log(LogLevel::Warn,
                                           u"系统通知发送失败 delivery_id="_s + idText + u" err="_s + error);
                          }
                      });
    }
    if (ackError) {
        _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + *ackError);
        _context.log(LogLevel::Error, u"ack 发送失败 delivery_id="_s + idText + u" err="_s + *ackError);
        co_return;
    }
    if (ok) {
        if (copiedInstead) {
            _setMessageStatus(id, MessageStatus::Copied,
                              u"已复制到剪贴板；无法自动粘贴："_s + result->detail +
                                  u"。请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
            _context.log(LogLevel::Warn,
                         u"无法自动粘贴 delivery_id="_s + idText + u" 原因："_s + result->detail);
        } else if (result->manualCopy) {
            _setMessageStatus(
                id, MessageStatus::Copied,
                u"已复制到剪贴板；如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
        } else if (result->focusNotEditable) {
            _setMessageStatus(id, MessageStatus::Done,
                              u"已尝试自动粘贴，但"_s + result->detail + u"；请点击目标输入框后按 Ctrl+V"_s);
        } else if (result->focusUncertain) {
            _setMessageStatus(id, MessageStatus::Done, attemptedText(options));
        } else {
            _setMessageStatus(id, MessageStatus::Done, u"处理成功并已发送 ack"_s);
        }
        _context.log(LogLevel::Info, u"ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
    } else {
        _setMessageStatus(id, MessageStatus::Failed, deliveryError);
        _context.log(LogLevel::Error, u"ack 已发送 delivery_id="_s + idText + u" ok=false"_s);
    }
}

void SessionFeature::_refuseOversizedText(qint64 deliveryId, QString body, const QString& contentType,
                                          const QString& downloadUrl, const QString& fileName,
                                          qint64 fileSize) {
    // Recorded with its beginning only, and answered like a failed delivery; nothing of it reaches
    // the clipboard.
    const qint64 length = body.size();
    const QString reason = oversizedPasteReason(length);
    const QString idText = QString::number(deliveryId);
    body.truncate(json::cutPoint(body, shortenedTextLength));
    body.squeeze();
    const qint64 id = _pushMessage(deliveryId, body, contentType, downloadUrl, fileName, fileSize, length);
    _context.log(LogLevel::Error, u"本地处理失败 delivery_id="_s + idText + u" err="_s + reason);
    try {
        sendFrame(
            {{u"type"_s, u"ack"_s}, {u"delivery_id"_s, deliveryId}, {u"ok"_s, false}, {u"error"_s, reason}});
    } catch (const std::exception& e) {
        _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + failureDetail(e));
        _context.log(LogLevel::Error,
                     u"ack 发送失败 delivery_id="_s + idText + u" err="_s + failureDetail(e));
        return;
    }
    _setMessageStatus(id, MessageStatus::Failed, reason);
    _context.log(LogLevel::Error, u"ack 已发送 delivery_id="_s + idText + u" ok=false"_s);
}

} // namespace tidewick
