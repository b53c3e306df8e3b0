// Bounded previews of long texts and the pages of the detail view.

#include "core/util/text_preview.h"

#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

const QString kFace = u"\U0001F600"_s; // one character, two UTF-16 units

} // namespace

TEST(TextPreview, CutsAtCharactersAndLinesAndStatesTheFullLength) {
    struct Case {
        const char* name;
        QString text;
        qsizetype maxChars;
        int maxLines;
        QString shown;
        bool cut;
        qsizetype fullLength;
    };
    const Case cases[] = {
        {"short", u"你好"_s, 10, 3, u"你好"_s, false, 2},
        {"exactly the bound", u"abcde"_s, 5, 0, u"abcde"_s, false, 5},
        {"one over", u"abcdef"_s, 5, 0, u"abcde"_s, true, 6},
        {"lines", u"a\nb\nc\nd"_s, 100, 2, u"a\nb"_s, true, 7},
        {"lines, exactly", u"a\nb"_s, 100, 2, u"a\nb"_s, false, 3},
        // A surrogate pair is never split, and counts as one character.
        {"pair at the cut", u"ab"_s + kFace + u"cd"_s, 3, 0, u"ab"_s, true, 5},
        {"pairs counted once", kFace + kFace, 10, 0, kFace + kFace, false, 2},
        {"empty", QString(), 10, 3, QString(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextPreview p = previewText(c.text, c.maxChars, c.maxLines);
        EXPECT_EQ(p.shown, c.shown);
        EXPECT_EQ(p.cut, c.cut);
        EXPECT_EQ(p.fullLength, c.fullLength);
        EXPECT_EQ(p.text(), c.cut ? c.shown + u"…（全文 %1 字）"_s.arg(c.fullLength) : c.shown);
    }
}

TEST(TextPreview, BoundedTextOfALongTextIsShort) {
    const QString huge(2'000'000, u'长');
    const QString shown = boundedText(huge);
    EXPECT_EQ(shown, QString(kPreviewChars, u'长') + u"…（全文 2000000 字）"_s);
    EXPECT_EQ(boundedText(u"<b>x</b>"_s), u"<b>x</b>"_s);
}

TEST(TextPages, PagesEndAfterALineBreakOrAtACharacterAndCoverTheText) {
    struct Case {
        const char* name;
        QString text;
        qsizetype pageChars;
        QList<qsizetype> starts;
    };
    const Case cases[] = {
        {"empty", QString(), 4, {0}},
        {"one page", u"abcd"_s, 4, {0}},
        {"no breaks", u"abcdefghij"_s, 4, {0, 4, 8}},
        // The break in the page's second half ends it; one in its first half does not.
        {"break late", u"abc\ndefgh"_s, 5, {0, 4}},
        {"break early", u"a\nbcdefghij"_s, 6, {0, 6}},
        {"pair at the end", u"abc"_s + kFace + u"xyz"_s, 4, {0, 3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qsizetype> starts = textPageStarts(c.text, c.pageChars);
        EXPECT_EQ(starts, c.starts);
        QString joined;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : c.text.size();
            EXPECT_LE(end - starts[i], c.pageChars);
            joined += c.text.mid(starts[i], end - starts[i]);
        }
        EXPECT_EQ(joined, c.text);
    }
}
