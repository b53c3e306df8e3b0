#include "core/util/text_preview.h"

#include <algorithm>

namespace tidewick {

namespace {

// A cut at `at` must not fall between the two halves of a surrogate pair.
qsizetype clampToCharacter(const QString& text, qsizetype at) {
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate()) {
        return at - 1;
    }
    return at;
}

} // namespace

qsizetype characterCount(const QString& text) {
    qsizetype pairs = 0;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 1; i < size; ++i) {
        if (data[i].isLowSurrogate() && data[i - 1].isHighSurrogate()) {
            ++pairs;
        }
    }
    return size - pairs;
}

QString TextPreview::lengthNote() const {
    if (!cut) {
        return QString();
    }
    return onlyBeginningKept ? QStringLiteral("（全文 %1 字，仅保留开头）").arg(fullLength)
                             : QStringLiteral("（全文 %1 字）").arg(fullLength);
}

QString TextPreview::text() const {
    return cut ? shown + QChar(0x2026) + lengthNote() : shown;
}

TextPreview previewText(const QString& text, qsizetype maxChars, int maxLines, qsizetype wholeLength) {
    qsizetype end = std::min(text.size(), std::max<qsizetype>(0, maxChars));
    if (maxLines > 0) {
        qsizetype breaks = 0;
        for (qsizetype i = 0; i < end; ++i) {
            if (text.at(i) == u'\n' && ++breaks == maxLines) {
                end = i;
                break;
            }
        }
    }
    end = clampToCharacter(text, end);
    const qsizetype characters = characterCount(text);
    if (wholeLength > text.size()) {
        // What was not kept is counted in code units: its surrogate pairs are unknown.
        return {text.left(end), true, characters + (wholeLength - text.size()), true};
    }
    if (end >= text.size()) {
        return {text, false, characters};
    }
    return {text.left(end), true, characters};
}

QString boundedText(const QString& text, qsizetype maxChars, int maxLines, qsizetype wholeLength) {
    if (text.size() <= maxChars && maxLines <= 0 && wholeLength <= text.size()) {
        return text;
    }
    return previewText(text, maxChars, maxLines, wholeLength).text();
}

QList<qsizetype> textPageStarts(const QString& text, qsizetype pageChars) {
    QList<qsizetype> starts{0};
    const qsizetype size = text.size();
    pageChars = std::max<qsizetype>(2, pageChars);
    qsizetype start = 0;
    while (size - start > pageChars) {
        qsizetype end = start + pageChars;
        // The last line break in the page's second half ends it.
        const qsizetype lastBreak = text.lastIndexOf(u'\n', end - 1);
        if (lastBreak >= start + pageChars / 2) {
            end = lastBreak + 1;
        } else {
            end = clampToCharacter(text, end);
        }
        starts.append(end);
        start = end;
    }
    return starts;
}

} // namespace tidewick
