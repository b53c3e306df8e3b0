#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tidewick {

// Base of the receiver's own failures: one user-facing text that is also the text form, and for a
// failure the platform reported, the platform's own (English) text for the run log.
class TextError : public std::exception {
public:
    explicit TextError(QString message, QString technical = {})
        : _message(std::move(message)), _technical(std::move(technical)), _utf8(_message.toStdString()) {}
    const QString& message() const { return _message; }
    const QString& technical() const { return _technical; }
    QString toString() const { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

private:
    QString _message;
    QString _technical;
    std::string _utf8;
};

// A failure of the service layer meant for the user (refusal, unusable answer, unmet precondition).
class ReceiverException : public TextError {
public:
    using TextError::TextError;
};

// The time limit of a request passed before its answer arrived.
class TimeoutError : public TextError {
public:
    using TextError::TextError;
};

// The platform could not open or keep a connection (refused, unreachable, name not resolved, reset).
// The message is the reason in Chinese (http::classifyNetworkError); technical() the socket layer's text.
class ConnectionError : public TextError {
public:
    using TextError::TextError;
};

// JSON that does not parse, or a value of the wrong JSON type.
class JsonFormatError : public TextError {
public:
    using TextError::TextError;
};

// The service answered with a redirect that the request may not follow (to another origin while it
// carries the credential). The message says where it pointed.
class RedirectRefusedError : public TextError {
public:
    using TextError::TextError;
};

// Any other transport failure (TLS, an unknown protocol, …): the reason in Chinese, and the
// platform's text as technical().
class TransportError : public TextError {
public:
    using TextError::TextError;
};

// A local file could not be written (folder, lock, disk full).
class StoreWriteError : public TextError {
public:
    using TextError::TextError;
};

// A local file exists but cannot be read, or does not hold what we write there (no access, locked,
// truncated, another format). Never to be taken for a missing file.
class StoreReadError : public TextError {
public:
    using TextError::TextError;
};

// The text form of any failure: the message of our own errors, what() of others.
QString errorText(const std::exception& error);
// The text of a failure for the run log: errorText, and the platform's own text after it in
// brackets where there is one.
QString errorTextForLog(const std::exception& error);

} // namespace tidewick
