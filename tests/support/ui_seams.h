#pragma once

// The test double of the screens' seams: it records every snack bar, confirmation and file request
// and answers them from queues, or leaves them pending until the test answers. Linked into the
// screen tests only; the program has the Qt seams of ui/kit/seams.h.

#include "ui/kit/seams.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <optional>

namespace tidewick {

// Records every request and answers from queues, or leaves requests pending until answered.
class TestUiSeams final : public UiSeams {
public:
    struct SnackBar {
        QString text;
        int durationMs = 0;
    };

    void showSnackBar(QWidget* context, const QString& text, int durationMs = kSnackBarMs) override;
    QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> openFile(QWidget* context, FileOpenRequest request) override;

    const QList<SnackBar>& snackBars() const { return _snackBars; }
    QStringList snackBarTexts() const;
    const QList<ConfirmRequest>& confirmRequests() const { return _confirms; }
    const QList<FileOpenRequest>& fileRequests() const { return _files; }

    // Answers for requests still to come, used in order.
    void queueConfirm(bool answer) { _confirmAnswers.push_back(answer); }
    void queueFile(std::optional<QString> path) { _fileAnswers.push_back(std::move(path)); }
    // Requests waiting for an answer (the queue was empty when they came).
    int pendingConfirms() const { return static_cast<int>(_pendingConfirms.size()); }
    int pendingFiles() const { return static_cast<int>(_pendingFiles.size()); }
    // Answers the oldest pending request; false when none is pending. The asking coroutine
    // resumes from the event loop.
    bool answerConfirm(bool answer);
    bool answerFile(std::optional<QString> path);

private:
    struct PendingConfirm {
        QPointer<detail::SeamAnswer> answer;
        bool* value;
    };
    struct PendingFile {
        QPointer<detail::SeamAnswer> answer;
        std::optional<QString>* value;
    };

    QList<SnackBar> _snackBars;
    QList<ConfirmRequest> _confirms;
    QList<FileOpenRequest> _files;
    std::deque<bool> _confirmAnswers;
    std::deque<std::optional<QString>> _fileAnswers;
    std::deque<PendingConfirm> _pendingConfirms;
    std::deque<PendingFile> _pendingFiles;
};

} // namespace tidewick
