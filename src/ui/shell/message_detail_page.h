#pragma once

// The full view of one received message, pushed over the home shell: the whole text, and for a
// file its name, size and download actions. It shows the message as it was when it was opened and
// does not follow later changes; it lives until the user goes back.

#include "core/models.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tidewick {

class UiSeams;
namespace ui {
class Pager;
}

namespace detail {
// The link of a message's attachment: the download address, or the body when there is none.
// Opening: an empty link says "没有可用的下载链接"; a link the system will not open says
// "无法打开下载链接" (when the context widget still exists).
void openMessageAttachment(QWidget* context, UiSeams& seams, const QString& body, const QString& downloadUrl);
// Copying: puts a non-empty link on the clipboard and says "下载链接已复制"; an empty link does nothing.
void copyMessageAttachment(QWidget* context, UiSeams& seams, const QString& body, const QString& downloadUrl);
// The body is shown under a file unless it is empty or just "[文件] " and the file name.
bool showsBodyUnderFile(const MessageEntry& message);
} // namespace detail

class MessageDetailPage final : public QWidget {
    Q_OBJECT
public:
    MessageDetailPage(MessageEntry message, UiSeams& seams, QWidget* parent = nullptr);

    // Shows a detail page over `host` (covering it and following its size) and gives it the focus.
    // A host that shows pages itself (PageHost: the home shell) takes it in place of its screen.
    static MessageDetailPage* push(QWidget* host, const MessageEntry& message, UiSeams& seams);

    const MessageEntry& message() const { return _message; }
    QString title() const;
    // The read-only view of the body (none for a file whose body says nothing more).
    QPlainTextEdit* bodyView() const { return _body; }
    // A long body is shown in pages; the view holds one of them (1-based).
    qsizetype bodyPageCount() const;
    qsizetype bodyPage() const { return _bodyPage; }
    void showBodyPage(qsizetype page);
    ui::Pager* bodyPager() const { return _pager; }
    QPushButton* openButton() const { return _open; }
    QPushButton* copyButton() const { return _copy; }
    QToolButton* backButton() const { return _back; }

    // Leaves the page (the back button, Escape, the mouse's back button).
    void goBack();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MessageEntry _message;
    UiSeams& _seams;
    QLabel* _title = nullptr;
    QPlainTextEdit* _body = nullptr;
    ui::Pager* _pager = nullptr;
    QList<qsizetype> _pageStarts;
    qsizetype _bodyPage = 1;
    QPushButton* _open = nullptr;
    QPushButton* _copy = nullptr;
    QToolButton* _back = nullptr;
    bool _leaving = false;
};

} // namespace tidewick
