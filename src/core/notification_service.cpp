#include "core/notification_service.h"

namespace tidewick {

QString messagePreview(const QString& text) {
    // Fold every run of white space (line breaks included) into one space, then trim.
    QString folded;
    folded.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (inSpace && !folded.isEmpty())
            folded += QLatin1Char(' ');
        inSpace = false;
        folded += c;
    }
    if (folded.isEmpty())
        return {};

    constexpr int limit = 42; // code points
    int codePoints = 0;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (codePoints == limit)
            return folded.left(i) + QStringLiteral("...");
        if (folded.at(i).isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate())
            ++i;
        ++codePoints;
    }
    return folded;
}

} // namespace tidewick
