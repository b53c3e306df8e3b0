/*
 * Copies text to the clipboard from buttons and from selectable text views, and reports failure to
 * the user. Both routes end in copyReportingFailure, which awaits the copy and turns a
 * DeliveryException into a message and a false result. SelectionCopy is an event filter that
 * replaces a view's own copy shortcut and context menu. CopyButton shows its feedback after a true
 * result and takes it back by timer; _refresh derives the icon, text, tooltip and accessible name
 * from the copied state.
 */
#include "ui/kit/copy_button.h"

#include "core/delivery_processor.h"
#include "ui/kit/controls.h"
#include "ui/kit/external_url.h"
#include "ui/kit/icons.h"
#include "ui/kit/seams.h"
#include "ui/theme/tidewick_theme.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace tidewick::ui {

// The text is taken by value so that it lives in the coroutine while the copy is awaited; seams is
// a reference and has to outlive that wait. An exception other than DeliveryException is not
// caught here and passes to the awaiting side.
QCoro::Task<bool> copyReportingFailure(QWidget* context, UiSeams& seams, QString text) {
    QPointer<QWidget> guard(context);
    QString failure;
    try {
        co_await copyToClipboard(std::move(text));
        co_return true;
    } catch (const DeliveryException& e) {
        failure = e.message();
    }
    // The widget can be destroyed during the wait. The pointer is then null, and the failure is
    // returned without a message.
    if (guard)
        seams.showSnackBar(guard, QStringLiteral("复制失败：") + failure);
    co_return false;
}

namespace {

// Takes the copy shortcut and the context menu away from a selectable text view and copies its
// selection through the writer.
class SelectionCopy final : public QObject {
public:
    // The few operations in which a label and a text edit differ, so that one class serves both.
    struct Access {
        std::function<QString()> selected; // empty when nothing is selected
        std::function<void()> selectAll;
        QWidget* menuOrigin = nullptr; // the widget whose coordinates the menu request carries
    };

    // The view becomes the parent and deletes this object with itself, which is why the callers
    // below keep no pointer to it.
    SelectionCopy(QWidget* view, UiSeams& seams, Access access)
        : QObject(view), _view(view), _seams(seams), _access(std::move(access)) {
        view->installEventFilter(this);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is built anew for each request, so its copy entry is enabled by the selection
        // of that moment, and it deletes itself on closing.
        connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            auto* menu = new QMenu(_view);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* copy = menu->addAction(QStringLiteral("复制"));
            copy->setEnabled(!_access.selected().isEmpty());
            connect(copy, &QAction::triggered, this, &SelectionCopy::copy);
            connect(menu->addAction(QStringLiteral("全选")), &QAction::triggered, this,
                    [this] { _access.selectAll(); });
            // The text edit reports the position in its viewport's coordinates, the label in its
            // own; mapping from the wrong widget would shift the menu.
            menu->popup((_access.menuOrigin ? _access.menuOrigin : _view)->mapToGlobal(at));
        });
    }

protected:
    // Accepting ShortcutOverride claims the keys before a shortcut elsewhere can take them, and
    // they then arrive as KeyPress. Copying on KeyPress alone gives one copy per press. Returning
    // true keeps the view's built-in copy from running, also when nothing is selected.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _view &&
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress)
                copy();
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void copy() {
        const QString selected = _access.selected();
        if (!selected.isEmpty())
            QCoro::connect(copyReportingFailure(_view, _seams, selected), this, [](bool) {});
    }

    QWidget* _view;
    UiSeams& _seams;
    Access _access;
};

} // namespace

void copySelectionThroughClipboardWriter(QLabel* label, UiSeams& seams) {
    new SelectionCopy(
        label, seams,
        {.selected = [label] { return label->hasSelectedText() ? label->selectedText() : QString(); },
         .selectAll = [label] { label->setSelection(0, int(label->text().size())); }});
}

void copySelectionThroughClipboardWriter(QPlainTextEdit* view, UiSeams& seams) {
    new SelectionCopy(view, seams,
                      {.selected =
                           [view] {
                               // The cursor gives paragraph separators for line breaks.
                               QString text = view->textCursor().selectedText();
                               text.replace(QChar::ParagraphSeparator, u'\n');
                               // A line break inside a paragraph comes as a line separator, so it
                               // needs its own replacement to be pasted as a newline.
                               text.replace(QChar::LineSeparator, u'\n');
                               return text;
                           },
                       .selectAll = [view] { view->selectAll(); },
                       .menuOrigin = view->viewport()});
}

CopyButton::CopyButton(const QString& textToCopy, const QString& label, bool compact, QWidget* parent)
    : QToolButton(parent), _textToCopy(textToCopy), _label(label), _compact(compact) {
    setTwButtonStyle(this, compact ? TwButtonStyle::Icon : TwButtonStyle::Text);
    setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &CopyButton::_onPressed);
    _refresh();
}

QString CopyButton::caption() const {
    return _copied ? QStringLiteral("已复制") : _label;
}

void CopyButton::_onPressed() {
    // The connection's context is this button: when it is gone, nothing below runs.
    QCoro::connect(copyReportingFailure(this, defaultUiSeams(), _textToCopy), this, [this](bool copied) {
        if (!copied)
            return;
        _setCopied(true);
        // Resets are not cancelled. With copies done at 0 and 1000 ms, the feedback ends at 1200;
        // the reset at 2200 finds nothing to change.
        QTimer::singleShot(kFeedbackMs, this, [this] { _setCopied(false); });
    });
}

// The early return means copiedChanged is sent for real changes alone, so a repeated copy during
// the feedback sends no second signal.
void CopyButton::_setCopied(bool copied) {
    if (_copied == copied) {
        return;
    }
    _copied = copied;
    _refresh();
    emit copiedChanged(copied);
}

void CopyButton::_refresh() {
    const TidewickTokens tokens = TidewickTokens::of(this);
    const QColor color = _compact ? tokens.textSecondary : tokens.accent;
    setIcon(ui::icon(_copied ? ui::Icon::Check : ui::Icon::Copy, _copied ? tokens.accent : color, 16));
    // Screen readers say what a sighted user reads: the caption, also of the icon-only button.
    setAccessibleName(caption());
    if (_compact) {
        setText(QString());
        setToolTip(caption());
    } else {
        setText(caption());
        setToolTip(QString());
    }
}

// The icon is made in a colour taken from the tokens at that time, so a new style or palette needs
// a new icon.
void CopyButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _refresh();
    }
}

} // namespace tidewick::ui
