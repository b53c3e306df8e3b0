#pragma once

// The few places where a screen talks to the user outside its own widgets: the snack-bar message
// at the bottom of the window, the confirmation dialog and the file-open dialog. Screens never
// show these directly; they go through a UiSeams, so tests can record and answer them.
//
// In a screen (the seams come with the screen's inputs, e.g. HomePaneContext::seams):
//
//   _seams.showSnackBar(this, _controller.errorMessage());           // 4 s at the window's bottom
//
//   QPointer<MyPane> self(this);
//   auto asked = _seams.confirm(this, {.title = u"删除"_s, .text = u"确定删除？"_s,
//                                      .confirmLabel = u"删除"_s});
//   const bool yes = co_await std::move(asked);   // false when cancelled or dismissed
//   if (!self || !yes) co_return;
//
//   auto picking = _seams.openFile(this, {.title = u"选择文件"_s});
//   const std::optional<QString> path = co_await std::move(picking);  // nullopt when cancelled
//
// The program uses defaultUiSeams() (QtUiSeams: a real snack bar, QDialog and QFileDialog).
// Tests create a TestUiSeams (tests/support/ui_seams.h; it is never part of the program), hand it
// to the screen under test (or installUiSeams() it for the whole program) and answer:
//
//   TestUiSeams seams;
//   seams.queueConfirm(true);            // the next confirmation is answered yes at once
//   ... click ...
//   EXPECT_EQ(seams.snackBars().last().text, u"匹配码不能为空"_s);
//   // or leave the queue empty: the request stays pending until answerConfirm(...) is called.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;
class QLabel;
class QTimer;

namespace tidewick {

struct ConfirmRequest {
    QString title;
    QString text;
    QString cancelLabel = QStringLiteral("取消");
    QString confirmLabel = QStringLiteral("确定");
    // The confirm button in the theme's danger colour instead of the accent.
    bool destructive = false;
};

struct FileOpenRequest {
    QString title;
    // Name filter in the Qt form, e.g. "图片 (*.png *.jpg)"; empty for every file.
    QString nameFilter;
    // Folder to start in; empty (or a folder that is gone) for defaultFileDialogFolder(). Never the
    // working directory, which is the program's own folder or, after a login start, a system one.
    QString directory;
};

// Where a file dialog starts when its caller knows no better folder: the user's documents folder
// when it exists, else the home folder.
QString defaultFileDialogFolder();
// The folder a file dialog starts in for `remembered` (the folder of the last file picked, or
// empty): that folder while it exists, else defaultFileDialogFolder().
QString fileDialogStartFolder(const QString& remembered);

class UiSeams {
public:
    static constexpr int kSnackBarMs = 4000;

    virtual ~UiSeams() = default;

    // A short message at the bottom of the window that holds `context`, shown for durationMs.
    // A new message replaces the one still shown. Empty texts are not shown.
    virtual void showSnackBar(QWidget* context, const QString& text, int durationMs = kSnackBarMs) = 0;
    // A modal confirmation over the window of `context`. Completes with true only when the user
    // pressed the confirm button; cancelling, Escape, closing the dialog or the window going away
    // give false.
    virtual QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) = 0;
    // Asks for one existing file to open. Completes with its path, or nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget* context, FileOpenRequest request) = 0;
};

// The seams of the program; installUiSeams(nullptr) goes back to the Qt ones.
UiSeams& defaultUiSeams();
void installUiSeams(UiSeams* seams);

namespace detail {
// Resolves a pending seam request: settle() once, and every awaiter of settled() resumes.
class SeamAnswer final : public QObject {
    Q_OBJECT
public:
    void settle() {
        if (!_settled) {
            _settled = true;
            emit settled();
        }
    }
    bool isSettled() const { return _settled; }
signals:
    void settled();

private:
    bool _settled = false;
};
} // namespace detail

// The program's seams: a snack bar painted over the bottom of the window, a themed QDialog with
// the two buttons, and the platform's file dialog.
class QtUiSeams final : public UiSeams {
public:
    void showSnackBar(QWidget* context, const QString& text, int durationMs = kSnackBarMs) override;
    QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> openFile(QWidget* context, FileOpenRequest request) override;
};

// Finds the snack bar shown on the window of `context` (objectName "twSnackBar"), or null; its
// text label has the objectName "twSnackBarText".
QWidget* visibleSnackBar(QWidget* context);
QString visibleSnackBarText(QWidget* context);

} // namespace tidewick
