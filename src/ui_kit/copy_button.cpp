/*
 * Copies text through an asynchronous clipboard writer and tells the user how it went. The button
 * and the label helper both go through copyReportingFailure, which shows a snack bar on failure
 * and hands back whether the copy worked. On success the button switches to its copied look for
 * kFeedbackMs, with _refresh deriving icon, text and tooltip from that one flag.
 */
#include "ui_kit/copy_button.h"

#include "api/delivery_processor.h"
#include "theme/tidewick_theme.h"
#include "ui_kit/controls.h"
#include "ui_kit/icons.h"
#include "ui_kit/seams.h"
#include "util/external_url.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace tidewick::ui {

// The text is taken by value because the coroutine may outlive the caller's string. The seams are
// held by reference and must live until the copy has finished. Only DeliveryException becomes
// false; other exceptions reach the awaiting code.
QCoro::Task<bool> copyReportingFailure(QWidget* context, UiSeams& seams, QString text) {
    QPointer<QWidget> guard(context);
    QString failure;
    try {
        co_await copyToClipboard(std::move(text));
        co_return true;
    } catch (const DeliveryException& e) {
        failure = e.message();
    }
    // The widget may have been destroyed while the copy was pending; the message is then dropped
    // and the result is still false.
    if (guard)
        seams.showSnackBar(guard, QStringLiteral("复制失败：") + failure);
    co_return false;
}

namespace {

// Takes the copy shortcut away from the label and copies its selection through the writer.
class SelectionCopy final : public QObject {
public:
    // The label is the parent, so this object is destroyed with it and _label stays valid.
    SelectionCopy(QLabel* label, UiSeams& seams) : QObject(label), _label(label), _seams(seams) {
        label->installEventFilter(this);
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            auto* menu = new QMenu(_label);
            // popup() returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* copy = menu->addAction(QStringLiteral("复制"));
            copy->setEnabled(_label->hasSelectedText());
            connect(copy, &QAction::triggered, this, &SelectionCopy::copy);
            connect(menu->addAction(QStringLiteral("全选")), &QAction::triggered, this,
                    [this] { _label->setSelection(0, int(_label->text().size())); });
            menu->popup(_label->mapToGlobal(at));
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _label &&
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            // Accepting ShortcutOverride claims the keys ahead of any window shortcut and makes Qt
            // deliver them as a KeyPress. Copying happens only on that second event, otherwise one
            // press would copy twice.
            if (event->type() == QEvent::KeyPress)
                copy();
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void copy() {
        if (_label->hasSelectedText())
            QCoro::connect(copyReportingFailure(_label, _seams, _label->selectedText()), this, [](bool) {});
    }

    QLabel* _label;
    UiSeams& _seams;
};

} // namespace

// Call this once per label: a second call would connect a second context menu.
void copySelectionThroughClipboardWriter(QLabel* label, UiSeams& seams) {
    new SelectionCopy(label, seams);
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
        // The button is the timer's context, so the callback is dropped if the button is destroyed
        // first.
        QTimer::singleShot(kFeedbackMs, this, [this] { _setCopied(false); });
    });
}

void CopyButton::_setCopied(bool copied) {
    // Keeps copiedChanged to real changes: a second successful copy during the feedback emits
    // nothing.
    if (_copied == copied) {
        return;
    }
    _copied = copied;
    _refresh();
    emit copiedChanged(copied);
}

// A compact button shows only its icon, so its caption moves to the tooltip.
void CopyButton::_refresh() {
    const TidewickTokens tokens = TidewickTokens::of(this);
    const QColor color = _compact ? tokens.textSecondary : tokens.accent;
    setIcon(ui::icon(_copied ? ui::Icon::Check : ui::Icon::Copy, _copied ? tokens.accent : color, 16));
    if (_compact) {
        setText(QString());
        setToolTip(caption());
    } else {
        setText(caption());
        setToolTip(QString());
    }
}

// The icon is made in a fixed colour, so a theme change has to build it again.
void CopyButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _refresh();
    }
}

} // namespace tidewick::ui
