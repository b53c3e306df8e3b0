/*
 * Counts and cuts text by grapheme clusters and uses this to hold a plain-text field to a
 * character limit. Each document change reaches the limit check through a signal, and an insertion
 * that goes over is trimmed in place. The field also sizes itself by its line count and turns
 * Ctrl+Enter into a send request, leaving the sending to whoever listens.
 */
#include "ui/panes/downlink/downlink_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// ---- Grapheme clusters ----

int graphemeCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one cluster: "ab" gives 1, 2, then -1, so the count is
    // 2. A letter followed by a combining accent counts once.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString firstGraphemes(const QString& text, int count) {
    if (count <= 0) {
        return QString();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before count was reached, so all of it fits.
        if (next == -1) {
            return text;
        }
        end = next;
        ++seen;
    }
    return text.left(end);
}

// ---- DownlinkTextEdit ----

DownlinkTextEdit::DownlinkTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(u"downlinkText"_s);
    setTabChangesFocus(true);
    setPlaceholderText(u"输入要让手机刷新后看到的文本（Ctrl+Enter 发送）"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChange, this, &DownlinkTextEdit::_enforceLimit);
    // Between 6 and 12 lines: the field grows with its text and scrolls beyond that.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

void DownlinkTextEdit::setCharacterLimit(int limit) {
    // Negative values become 0, which means no limit. Text already in the field is not cut by a
    // lower limit; the next insertion is checked against it.
    _limit = std::max(0, limit);
}

int DownlinkTextEdit::_lineHeight() const {
    return QFontMetrics(font()).lineSpacing();
}

QSize DownlinkTextEdit::sizeHint() const {
    // The plain-text layout measures its height in lines, wrapped lines included.
    const int lines = std::clamp(static_cast<int>(std::ceil(document()->size().height())), 6, 12);
    const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 10;
    return {QPlainTextEdit::sizeHint().width(), lines * _lineHeight() + frame};
}

QSize DownlinkTextEdit::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void DownlinkTextEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries the keypad modifier, so it is masked out before the
    // exact comparison. Ctrl+Shift+Enter does not match and goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::ControlModifier) {
        event->accept();
        if (isEnabled() && !isReadOnly()) {
            emit sendRequested();
        }
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DownlinkTextEdit::_enforceLimit(int position, int removed, int added) {
    Q_UNUSED(removed);
    // Removing the surplus below changes the document and re-enters this slot; _cutting stops that
    // inner call. Pure deletions have nothing added and cannot exceed the limit.
    if (_cutting || _limit <= 0 || added <= 0) {
        return;
    }
    const QString text = toPlainText();
    if (graphemeCount(text) <= _limit) {
        return;
    }
    // Keep as much of the inserted text as fits; the rest of the field stays as it was.
    const QString inserted = text.mid(position, added);
    const QString rest = text.left(position) + text.mid(position + added);
    // With a limit of 5, pasting XYZ after ab in abcd gives abXYZcd. The rest, abcd, counts 4, so
    // room is 1, X is kept, positions 3 to 5 are removed and abXcd remains. If the rest already
    // fills the limit, the whole insertion goes.
    const int room = std::max(0, _limit - graphemeCount(rest));
    const QString kept = firstGraphemes(inserted, room);
    _cutting = true;
    QTextCursor cursor(document());
    cursor.setPosition(position + static_cast<int>(kept.size()));
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    _cutting = false;
    // The removal used a separate cursor, so the visible caret is placed explicitly after the kept
    // part.
    QTextCursor caret = textCursor();
    caret.setPosition(position + static_cast<int>(kept.size()));
    setTextCursor(caret);
}

} // namespace tidewick::panes
