#pragma once

// A button that puts a text on the clipboard and shows "已复制" with a check mark for 1.2 s.
// Compact: icon only, the caption as tooltip (downlink history items). Otherwise a text button with
// icon and caption ("复制正文" on the home pane). A press while the feedback shows copies again and
// schedules its own reset; the earlier reset still happens at its own time.

#include <QCoro/QCoroTask>
#include <QToolButton>

class QLabel;
class QPlainTextEdit;

namespace tidewick {
class UiSeams;
}

namespace tidewick::ui {

// Copies the text through the program's clipboard (copyToClipboard). A clipboard that cannot be
// written is said in a snack-bar message ("复制失败：" and the reason) while `context` is still
// shown. True once the clipboard holds the text.
QCoro::Task<bool> copyReportingFailure(QWidget* context, UiSeams& seams, QString text);

// A selectable label whose copy (the copy shortcut and its context menu's "复制") goes through the
// program's clipboard like the copy buttons, instead of Qt's own clipboard write. For labels that
// show received texts.
void copySelectionThroughClipboardWriter(QLabel* label, UiSeams& seams);
void copySelectionThroughClipboardWriter(QPlainTextEdit* view, UiSeams& seams);

class CopyButton final : public QToolButton {
    Q_OBJECT
public:
    CopyButton(const QString& textToCopy, const QString& label, bool compact, QWidget* parent = nullptr);

    void setTextToCopy(const QString& text) { _textToCopy = text; }
    QString textToCopy() const { return _textToCopy; }
    bool copied() const { return _copied; }
    // What is shown now: the label, or "已复制" while copied.
    QString caption() const;

    static constexpr int kFeedbackMs = 1200;

signals:
    void copiedChanged(bool copied);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _onPressed();
    void _setCopied(bool copied);
    void _refresh();

    QString _textToCopy;
    QString _label;
    bool _compact = false;
    bool _copied = false;
};

} // namespace tidewick::ui
