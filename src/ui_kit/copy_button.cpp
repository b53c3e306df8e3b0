/*
 * Copies a text on a click and shows feedback for a while. _onPressed() starts the copy, its
 * completion sets the copied state, and a timer clears it. Icon, text and tooltip are derived from
 * that state in _refresh(), which also runs at construction and on style changes.
 */
#include "ui_kit/copy_button.h"

#include "theme/tidewick_theme.h"
#include "ui_kit/controls.h"
#include "ui_kit/icons.h"
#include "util/external_url.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QTimer>

namespace tidewick::ui {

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
    QCoro::connect(copyToClipboard(_textToCopy), this, [this] {
        _setCopied(true);
        QTimer::singleShot(kFeedbackMs, this, [this] { _setCopied(false); });
    });
}

void CopyButton::_setCopied(bool copied) {
    // Copies finished at 0 and 800 ms schedule resets at 1200 and 2000; the later one finds the
    // state already cleared and emits nothing.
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
    if (_compact) {
        setText(QString());
        setToolTip(caption());
    } else {
        setText(caption());
        setToolTip(QString());
    }
}

void CopyButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The icon is made in one theme colour, so a new theme needs a new icon. _refresh() must not
    // set a style or palette, as that would bring these events back here.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _refresh();
    }
}

} // namespace tidewick::ui
