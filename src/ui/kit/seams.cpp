/*
 * Shows the program's messages and questions with real Qt widgets: a bar that deletes itself, and
 * two modal dialogs awaited as coroutines. confirm and openFile take the same path: build the
 * dialog, tie its finished and destroyed signals to a SeamAnswer, open it, wait until the answer
 * is settled, then delete the dialog if it still exists and return the result. The snack bar has
 * no such answer; it is found again by its object name among the window's direct children. A bar
 * being replaced is marked twClosing, because its deletion happens later and the lookup must pass
 * over it until then.
 */
#include "ui/kit/seams.h"

#include "core/util/text_preview.h"
#include "ui/kit/controls.h"
#include "ui/theme/tidewick_theme.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tidewick {

namespace {

// Not owned: whoever installs an object keeps it alive until another one, or nullptr, is
// installed.
UiSeams* gInstalled = nullptr;

// These names are how showSnackBar and the visibleSnackBar functions find a bar and its label, so
// both sides have to use the same constants.
const QString kSnackBarName = QStringLiteral("twSnackBar");
const QString kSnackBarTextName = QStringLiteral("twSnackBarText");

// A message box floating over the bottom of a window; it follows the window's size and goes away
// by itself after its time.
class SnackBar final : public QWidget {
public:
    SnackBar(QWidget* window, const QString& text, int durationMs) : QWidget(window) {
        setObjectName(kSnackBarName);
        // Clicks go through to the widgets the bar covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 12, 18, 12);
        _label = new QLabel(this);
        // Markup inside a message is shown literally instead of being interpreted as rich text.
        _label->setTextFormat(Qt::PlainText);
        _label->setText(boundedText(text));
        _label->setObjectName(kSnackBarTextName);
        _label->setWordWrap(true);
        row->addWidget(_label);
        window->installEventFilter(this);
        _restyle();
        _place();
        show();
        raise();
        // With the bar as the timer's context, a bar that was replaced and deleted early simply
        // drops its pending shot.
        QTimer::singleShot(durationMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // No layout of the window manages the bar, so it has to be placed again when the window
        // changes. The event is only observed and still reaches the window.
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
            _place();
        }
        return QWidget::eventFilter(watched, event);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
            // The style sheet is set on the label, so the style change it causes goes to the label
            // and does not come back here.
            _restyle();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        const TidewickTokens t = TidewickTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the antialiased edge inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::input, radius::input);
        // The inverse of the page: dark on a light theme, light on a dark one.
        p.fillPath(path, t.textPrimary);
    }

private:
    void _restyle() {
        const TidewickTokens t = TidewickTokens::of(parentWidget());
        // The text takes the page's background colour because paintEvent fills the bar with the
        // page's text colour.
        _label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.background)));
    }

    // Centres the bar 16 px above the window's bottom, between 280 and 560 px wide where the
    // window has room. In a window 1000 px wide, a text of 200 px asks for 240, gets 280 and
    // starts at x = 360. In a window 300 px wide the limit is 268, which wins over the 280, and x
    // is 16.
    void _place() {
        QWidget* window = parentWidget();
        const int margin = 16;
        const int maxWidth = std::min(560, window->width() - 2 * margin);
        // The 36 is the layout's left and right margins of 18 each; the 4 is slack.
        const int textWidth = _label->fontMetrics().horizontalAdvance(_label->text()) + 36 + 4;
        // A window narrower than 32 px makes maxWidth negative; the outer max turns that into 0.
        const int width = std::max(std::min(maxWidth, std::max(textWidth, 280)), 0);
        // The label wraps, so the height depends on the width just chosen.
        const int height =
            layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
        setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
        raise();
    }

    QLabel* _label = nullptr;
};

} // namespace

UiSeams& defaultUiSeams() {
    static QtUiSeams qtSeams;
    // A caller that keeps the returned reference stays with that object, even after a later
    // installUiSeams.
    return gInstalled ? *gInstalled : static_cast<UiSeams&>(qtSeams);
}

void installUiSeams(UiSeams* seams) {
    gInstalled = seams;
}

QWidget* visibleSnackBar(QWidget* context) {
    if (!context) {
        return nullptr;
    }
    // Bars are parented to the window itself, so direct children are enough. The walk from the
    // back meets the newest bar first.
    const auto bars = context->window()->findChildren<QWidget*>(kSnackBarName, Qt::FindDirectChildrenOnly);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (!(*it)->property("twClosing").toBool()) {
            return *it;
        }
    }
    return nullptr;
}

// Gives the text as the label holds it, after boundedText, or an empty string when no bar is up.
QString visibleSnackBarText(QWidget* context) {
    QWidget* bar = visibleSnackBar(context);
    if (!bar) {
        return {};
    }
    auto* label = bar->findChild<QLabel*>(kSnackBarTextName);
    return label ? label->text() : QString();
}

void QtUiSeams::showSnackBar(QWidget* context, const QString& text, int durationMs) {
    // A blank text returns before the loop below, so it leaves a message already on screen alone.
    if (!context || text.trimmed().isEmpty()) {
        return;
    }
    QWidget* window = context->window();
    // One message at a time: the newest replaces what is still shown.
    for (QWidget* old : window->findChildren<QWidget*>(kSnackBarName, Qt::FindDirectChildrenOnly)) {
        // deleteLater waits for the event loop; until then the old bar is still a child of the
        // window, and this mark keeps visibleSnackBar from returning it.
        old->setProperty("twClosing", true);
        old->hide();
        old->deleteLater();
    }
    // The window owns the bar, and the bar's own timer deletes it.
    new SnackBar(window, text, durationMs);
}

// The request is taken by value so that it lives in the coroutine's frame. The context is used
// only while the dialog is built, before the wait, since it may be gone afterwards.
QCoro::Task<bool> QtUiSeams::confirm(QWidget* context, ConfirmRequest request) {
    QWidget* parent = context ? context->window() : nullptr;
    // The parent window may delete the dialog during the wait; the QPointer then turns null, which
    // the cleanup at the end checks.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("twConfirmDialog"));
    dialog->setWindowTitle(request.title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(spacing::wide);
    auto* title = new QLabel(dialog);
    title->setTextFormat(Qt::PlainText);
    title->setText(boundedText(request.title));
    title->setObjectName(QStringLiteral("twConfirmTitle"));
    title->setProperty("twRole", QStringLiteral("heading"));
    column->addWidget(title);
    auto* text = new QLabel(dialog);
    text->setTextFormat(Qt::PlainText);
    text->setText(boundedText(request.text));
    text->setObjectName(QStringLiteral("twConfirmText"));
    text->setWordWrap(true);
    // A fixed width lets the wrapped text take the height it needs before the dialog is sized.
    text->setFixedWidth(420);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                            .arg(cssColor(TidewickTokens::of(parent ? parent : context).textSecondary)));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(spacing::regular);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(request.cancelLabel, dialog);
    cancel->setObjectName(QStringLiteral("twConfirmCancel"));
    setTwButtonStyle(cancel, TwButtonStyle::Text);
    auto* ok = new QPushButton(request.confirmLabel, dialog);
    ok->setObjectName(QStringLiteral("twConfirmOk"));
    setTwButtonStyle(ok, TwButtonStyle::PrimaryFilled);
    // Replaces the accent look of the filled button with the danger colour.
    if (request.destructive) {
        const TidewickTokens t = TidewickTokens::of(dialog);
        ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-color: %1; color: %2; }")
                              .arg(cssColor(t.danger), cssColor(t.tones.onAccent)));
    }
    // Enter must not confirm by itself: no default button.
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    // The answer is also the context object of the connections below, so they end with it and
    // cannot write to the local result once the coroutine is over.
    auto answer = std::make_unique<detail::SeamAnswer>();
    bool yes = false;
    detail::SeamAnswer* answerPtr = answer.get();
    QObject::connect(dialog, &QDialog::finished, answerPtr, [&yes, answerPtr](int result) {
        // The result is stored before settling, because settling lets the waiting coroutine go on
        // and read it. The later destroyed signal calls settle again, which then does nothing.
        yes = result == QDialog::Accepted;
        answerPtr->settle();
    });
    // The window (and with it the dialog) going away counts as no.
    QObject::connect(dialog, &QObject::destroyed, answerPtr, [answerPtr] { answerPtr->settle(); });
    dialog->adjustSize();
    dialog->open();
    // If the dialog has already finished inside open(), the signal is past and waiting for it
    // would never end.
    if (!answer->isSettled()) {
        auto settled = qCoro(answerPtr, &detail::SeamAnswer::settled);
        co_await settled;
    }
    if (dialog) {
        dialog->hide();
        // The coroutine may have been resumed from within the dialog's own signal, so the dialog
        // must not be deleted on the spot.
        dialog->deleteLater();
    }
    co_return yes;
}

QString defaultFileDialogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform can name a documents folder that does not exist, hence the check on disk.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

QString fileDialogStartFolder(const QString& remembered) {
    // A relative path would be resolved against the working directory, so it is turned down like a
    // missing folder and the default is used.
    if (!remembered.isEmpty() && QFileInfo(remembered).isAbsolute() && QFileInfo(remembered).isDir()) {
        return remembered;
    }
    return defaultFileDialogFolder();
}

// Waits in the same way as confirm; the path stays nullopt unless the dialog is accepted with a
// file selected.
QCoro::Task<std::optional<QString>> QtUiSeams::openFile(QWidget* context, FileOpenRequest request) {
    QWidget* parent = context ? context->window() : nullptr;
    // The platform's own dialog where it offers one (on Linux the desktop portal's file chooser,
    // when the portal platform theme is in use and a portal runs), else Qt's.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, request.title, fileDialogStartFolder(request.directory), request.nameFilter);
    dialog->setObjectName(QStringLiteral("twFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setModal(true);

    auto answer = std::make_unique<detail::SeamAnswer>();
    std::optional<QString> path;
    detail::SeamAnswer* answerPtr = answer.get();
    QFileDialog* raw = dialog;
    // The selection is read here, while the dialog surely exists, and not after the wait, when its
    // window may have taken it away.
    QObject::connect(raw, &QDialog::finished, answerPtr, [&path, raw, answerPtr](int result) {
        if (result == QDialog::Accepted && !raw->selectedFiles().isEmpty()) {
            path = raw->selectedFiles().constFirst();
        }
        answerPtr->settle();
    });
    // Touches only the answer, as the dialog is already being destroyed.
    QObject::connect(raw, &QObject::destroyed, answerPtr, [answerPtr] { answerPtr->settle(); });
    dialog->open();
    if (!answer->isSettled()) {
        auto settled = qCoro(answerPtr, &detail::SeamAnswer::settled);
        co_await settled;
    }
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
    co_return path;
}

} // namespace tidewick
