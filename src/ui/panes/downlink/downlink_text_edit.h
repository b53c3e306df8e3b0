#pragma once

#include <QPlainTextEdit>

namespace tidewick::panes {

// Number of user-perceived characters (grapheme clusters) of a text.
int graphemeCount(const QString& text);
// The first `count` grapheme clusters of a text.
QString firstGraphemes(const QString& text, int count);

// The text area of the send card: refuses input beyond the body limit (pasted text is cut) and
// sends on Ctrl+Enter (Control held, Shift, Alt and the Windows key not held).
class DownlinkTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DownlinkTextEdit(QWidget* parent = nullptr);
    // 0: no limit.
    void setCharacterLimit(int limit);
    int characterLimit() const { return _limit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _enforceLimit(int position, int removed, int added);
    int _lineHeight() const;

    int _limit = 0;
    bool _cutting = false;
};

// One sent item of the history: icon, main text, size and time, and its actions.

} // namespace tidewick::panes
