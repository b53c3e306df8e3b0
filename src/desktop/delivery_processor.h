#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <string>

namespace tidewick {

// What frame handling asks of one local delivery.
struct DeliveryOptions {
    QString pasteShortcut = QStringLiteral("ctrl_shift_v"); // "ctrl_v" or anything else for Ctrl+Shift+V
    bool autoEnter = false;
    bool manualCopy = false;
};

// What one local delivery did.
struct DeliveryResult {
    bool clipboardWritten = false;
    bool manualCopy = false;
    bool focusUncertain = false;
    QString detail;

    bool operator==(const DeliveryResult&) const = default;
};

// A local delivery failure; its text form is the Chinese message alone.
class DeliveryException : public std::exception {
public:
    explicit DeliveryException(QString message)
        : _message(std::move(message)), _utf8(_message.toStdString()) {}
    const QString& message() const { return _message; }
    QString toString() const { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

private:
    QString _message;
    std::string _utf8;
};

// Puts one received text where the user is working.
class DeliveryProcessor {
public:
    virtual ~DeliveryProcessor() = default;
    // Completes with the result or throws DeliveryException.
    virtual QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) = 0;
    // Lines for the run log at start-up that say how deliveries will reach the desktop; none by default.
    virtual QCoro::Task<QStringList> startupReport() { co_return QStringList(); }
};

} // namespace tidewick
