#pragma once

// Bounded views of texts that come from outside (a message may hold millions of characters).
// Screens never lay out a whole long text: previews show its beginning with its full length stated,
// and the detail view shows it one page at a time.

#include <QList>
#include <QString>

namespace tidewick {

// The most characters and lines a preview shows.
inline constexpr qsizetype kPreviewChars = 2000;
inline constexpr int kPreviewLines = 40;
// The most characters one page of the detail view holds.
inline constexpr qsizetype kTextPageChars = 50000;

// Characters as a reader counts them: a surrogate pair is one.
qsizetype characterCount(const QString& text);

struct TextPreview {
    // The beginning that is shown, never a broken surrogate pair.
    QString shown;
    // Whether the text goes on after `shown`.
    bool cut = false;
    // The whole text's length in characters (characterCount).
    qsizetype fullLength = 0;
    // Whether only this beginning of the text was kept at all (the history shortens old long texts).
    bool onlyBeginningKept = false;

    // "（全文 N 字）" when cut ("（全文 N 字，仅保留开头）" when only the beginning was kept), else "".
    QString lengthNote() const;
    // The shown beginning followed by "…（全文 N 字）" when cut.
    QString text() const;
};

// The beginning of `text`: at most maxChars UTF-16 units and maxLines lines. `wholeLength`, when it
// is longer than `text`, is the length in UTF-16 units of the whole text of which `text` is the kept
// beginning.
TextPreview previewText(const QString& text, qsizetype maxChars = kPreviewChars, int maxLines = kPreviewLines,
                        qsizetype wholeLength = -1);
// previewText(text).text(): what a label shows of an outside text.
QString boundedText(const QString& text, qsizetype maxChars = kPreviewChars, int maxLines = kPreviewLines,
                    qsizetype wholeLength = -1);

// Where each page of `text` starts: pages of at most pageChars units, ending after a line break in
// their second half where there is one, never inside a surrogate pair. An empty text has one page.
QList<qsizetype> textPageStarts(const QString& text, qsizetype pageChars = kTextPageChars);

} // namespace tidewick
