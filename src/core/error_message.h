#pragma once

// The receiver's error message: the text of the last failed user action (or of a credential that
// its keyring cannot give or take for now), shown in the home shell's error banner until it is
// cleared or replaced. The controller owns it; the features and the reporting helpers
// (core/load_reporting.h) write it; screens read it and follow changed().

#include <QObject>
#include <QString>

namespace tidewick {

class ErrorMessage final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& text() const { return _text; }
    bool isEmpty() const { return _text.isEmpty(); }
    // Tells changed() when the text is another one.
    void set(const QString& text);
    void clear() { set(QString()); }

Q_SIGNALS:
    void changed(const QString& text);

private:
    QString _text;
};

} // namespace tidewick
