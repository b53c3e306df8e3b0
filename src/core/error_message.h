#pragma once

// The receiver's error message: the text of the last failed user action (or of a credential that
// its keyring cannot give or take for now), shown in the home shell's error banner until it is
// cleared or replaced. The controller owns it; the features and the reporting helpers
// (core/load_reporting.h) write it; screens read it and follow changed().

#include <QObject>
#include <QString>

#include <exception>

namespace tidewick {

class ErrorMessage final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& text() const { return _text; }
    bool isEmpty() const { return _text.isEmpty(); }
    // Tells changed() when the text is another one.
    void set(const QString& text);
    // The text of a failed action; one that failed because the service could not be reached (a
    // time-out, a connection failure) is remembered as such, so that the connection's return can
    // clear it.
    void setFailure(const QString& text, const std::exception& error);
    void clear() { set(QString()); }
    // Clears the text when it tells that the service could not be reached; any other stays.
    void clearUnreachable();
    bool aboutReachingService() const { return _unreachable; }

Q_SIGNALS:
    void changed(const QString& text);

private:
    QString _text;
    bool _unreachable = false;
};

} // namespace tidewick
