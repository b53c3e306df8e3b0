#include "api/tidewick_api.h"

#include "api/detached.h"

#include <QScopeGuard>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// The text of a delivery or send error: the message of our own errors, else the standard form.
QString failureDetail(const std::exception& e) {
    return errorText(e);
}

} // namespace

QCoro::Task<void> ReceiverController::_handleFrame(QString text) {
    const QJsonValue value = json::parse(text.toUtf8());
    if (!value.isObject()) {
        co_return;
    }
    const QJsonObject frame = value.toObject();
    const QString type = json::readText(frame, "type"_L1);
    if (type == u"pong") {
        _setStatus(u"收到 pong"_s);
        co_return;
    }
    if (type != u"paste") {
        _log(u"debug"_s, u"忽略未知帧 type="_s + type);
        co_return;
    }

    _frameInFlight = true;
    const auto handled = qScopeGuard([guard = QPointer<ReceiverController>(this)] {
        if (guard) {
            guard->_frameHandled();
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

    DeliveryOptions options;
    options.pasteShortcut = pasteShortcut == u"ctrl_v"_s ? u"ctrl_v"_s : u"ctrl_shift_v"_s;
    options.autoEnter = autoEnter;
    options.manualCopy = manualCopyMode();
    options.typeText = typingMode();
    options.keepOutOfClipboardHistory = !_config.keepInClipboardHistory();

    const QString idText = QString::number(deliveryId);
    _log(u"info"_s, u"收到消息 delivery_id="_s + idText);
    const qint64 id = _pushMessage(deliveryId, body, contentType, downloadUrl, fileName, fileSize);

    const bool isFile = contentType != u"text" && !fileName.isEmpty();
    if (isFile) {
        _setMessageStatus(id, u"done"_s, u"文件消息已记录，请在消息列表中打开或复制下载链接"_s);
        try {
            _sendFrame({{u"type"_s, u"ack"_s}, {u"delivery_id"_s, deliveryId}, {u"ok"_s, true}});
            _log(u"info"_s, u"文件消息 ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
        } catch (const std::exception& e) {
            _setMessageStatus(id, u"failed"_s, u"发送 ack 失败："_s + failureDetail(e));
            _log(u"error"_s,
                 u"文件消息 ack 发送失败 delivery_id="_s + idText + u" err="_s + failureDetail(e));
        }
        co_return;
    }

    _setMessageStatus(id, u"processing"_s,
                      options.manualCopy ? u"正在写入剪贴板并准备提醒手动粘贴"_s
                                         : u"正在处理本地剪贴板与按键"_s);
    QPointer<ReceiverController> self(this);
    if (options.typeText) {
        // A paste frame that arrives while this text is being typed stops the typing.
        _typingInterrupted = false;
        _typingInProgress = true;
        options.interrupted = [self] { return !self || self->_typingInterrupted; };
    }
    std::optional<DeliveryResult> result;
    QString deliveryError;
    QString manualPasteReason;
    try {
        result = co_await _deliveryProcessor->process(body, deliveryId, options);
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
    if (!result) {
        // The reason goes to the run log too, not only to the acknowledgement and the message status.
        _log(u"error"_s, u"本地处理失败 delivery_id="_s + idText + u" err="_s + deliveryError);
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
        _sendFrame({{u"type"_s, u"ack"_s},
                    {u"delivery_id"_s, deliveryId},
                    {u"ok"_s, ok},
                    {u"error"_s, ok ? QString() : deliveryError}});
    } catch (const std::exception& e) {
        ackError = failureDetail(e);
    }
    if ((result && (result->manualCopy || result->focusUncertain)) || !manualPasteReason.isEmpty()) {
        // The hint is handed to the system facility once the acknowledgement is on its way, and
        // its server's answer is not awaited: the phone does not wait for the desktop's
        // notification server. A facility that fails at once is logged right here (before the
        // acknowledgement's line), one that refuses later when its answer comes.
        startDetached(manualPasteReason.isEmpty()
                          ? _notifications->showManualPasteHint(body)
                          : _notifications->showManualPasteHintWithReason(body, manualPasteReason),
                      [self, idText](const QString& error) {
                          if (self) {
                              self->_log(u"warn"_s,
                                         u"系统通知发送失败 delivery_id="_s + idText + u" err="_s + error);
                          }
                      });
    }
    if (ackError) {
        _setMessageStatus(id, u"failed"_s, u"发送 ack 失败："_s + *ackError);
        _log(u"error"_s, u"ack 发送失败 delivery_id="_s + idText + u" err="_s + *ackError);
        co_return;
    }
    if (ok) {
        if (copiedInstead) {
            _setMessageStatus(id, u"copied"_s,
                              u"已复制到剪贴板；无法自动粘贴："_s + result->detail +
                                  u"。请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
            _log(u"warn"_s, u"无法自动粘贴 delivery_id="_s + idText + u" 原因："_s + result->detail);
        } else if (result->manualCopy) {
            _setMessageStatus(
                id, u"copied"_s,
                u"已复制到剪贴板；如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
        } else if (result->focusUncertain) {
            _setMessageStatus(id, u"done"_s, u"已尝试自动粘贴并回车；如果没有粘贴成功，请手动按 Ctrl+V"_s);
        } else {
            _setMessageStatus(id, u"done"_s, u"处理成功并已发送 ack"_s);
        }
        _log(u"info"_s, u"ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
    } else {
        _setMessageStatus(id, u"failed"_s, deliveryError);
        _log(u"error"_s, u"ack 已发送 delivery_id="_s + idText + u" ok=false"_s);
    }
}

qint64 ReceiverController::_pushMessage(qint64 deliveryId, const QString& body, const QString& contentType,
                                        const QString& downloadUrl, const QString& fileName,
                                        qint64 fileSize) {
    const qint64 id =
        _messageBook->addReceived(deliveryId, body, contentType, downloadUrl, fileName, fileSize).id();
    _saveState();
    _notifyControllerListeners();
    return id;
}

void ReceiverController::_setMessageStatus(qint64 id, const QString& status, const QString& detail) {
    _messageBook->setStatus(id, status, detail);
    _saveState();
    _notifyControllerListeners();
}

} // namespace tidewick
