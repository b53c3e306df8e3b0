/*
 * Shortens text for display and splits long text into pages, cutting by UTF-16 units but reporting
 * lengths in characters. boundedText returns what previewText kept and, after a cut, an ellipsis
 * and the full length. A cut by size goes through clampToCharacter, so it does not split a
 * surrogate pair.
 */
#include "util/text_preview.h"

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
    // Starts at 1 because each step looks back one unit. A letter followed by one surrogate pair
    // has size 3 and counts as 2.
    for (qsizetype i = 1; i < size; ++i) {
        if (data[i].isLowSurrogate() && data[i - 1].isHighSurrogate()) {
            ++pairs;
        }
    }
    return size - pairs;
}

QString TextPreview::lengthNote() const {
    return cut ? QStringLiteral("（全文 %1 字）").arg(fullLength) : QString();
}

QString TextPreview::text() const {
    return cut ? shown + QChar(0x2026) + lengthNote() : shown;
}

TextPreview previewText(const QString& text, qsizetype maxChars, int maxLines) {
    qsizetype end = std::min(text.size(), std::max<qsizetype>(0, maxChars));
    if (maxLines > 0) {
        qsizetype breaks = 0;
        for (qsizetype i = 0; i < end; ++i) {
            // The break that ends the last allowed line is cut too: "a\nb\nc" with maxLines 2 ends
            // at index 3 and leaves "a\nb".
            if (text.at(i) == u'\n' && ++breaks == maxLines) {
                end = i;
                break;
            }
        }
    }
    end = clampToCharacter(text, end);
    if (end >= text.size()) {
        return {text, false, characterCount(text)};
    }
    return {text.left(end), true, characterCount(text)};
}

QString boundedText(const QString& text, qsizetype maxChars, int maxLines) {
    if (text.size() <= maxChars && maxLines <= 0) {
        return text;
    }
    return previewText(text, maxChars, maxLines).text();
}

QList<qsizetype> textPageStarts(const QString& text, qsizetype pageChars) {
    QList<qsizetype> starts{0};
    const qsizetype size = text.size();
    // With at least 2 units a page still advances by one when its end steps back from a pair, so
    // the loop ends.
    pageChars = std::max<qsizetype>(2, pageChars);
    qsizetype start = 0;
    while (size - start > pageChars) {
        qsizetype end = start + pageChars;
        // The last line break in the page's second half ends it.
        const qsizetype lastBreak = text.lastIndexOf(u'\n', end - 1);
        // For a page of 10 from 0, a break at 5 to 9 ends the page just after it; one at 4 is
        // ignored.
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
