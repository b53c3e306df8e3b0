/*
 * Plays the user's part for the screens: a confirmation or file request is logged, then answered
 * at once from the front of its queue or parked until the test answers. A parked request lives in
 * the asking coroutine's frame, and answerConfirm or answerFile writes the value into that frame
 * before settling it, so the coroutine finds its answer when it resumes.
 */
#include "ui_seams.h"

#include <QCoro/QCoroSignal>

namespace tidewick {

void TestUiSeams::showSnackBar(QWidget*, const QString& text, int durationMs) {
    _snackBars.append({text, durationMs});
}

QStringList TestUiSeams::snackBarTexts() const {
    QStringList texts;
    for (const auto& bar : _snackBars) {
        texts.append(bar.text);
    }
    return texts;
}

QCoro::Task<bool> TestUiSeams::confirm(QWidget*, ConfirmRequest request) {
    _confirms.append(request);
    if (!_confirmAnswers.empty()) {
        const bool answer = _confirmAnswers.front();
        _confirmAnswers.pop_front();
        co_return answer;
    }
    detail::SeamAnswer answer;
    bool value = false;
    // Both pointers aim at locals of this coroutine, which live on while it is suspended. If it is
    // destroyed, the QPointer turns null but the bool pointer dangles, so answer must be tested
    // before value is touched.
    _pendingConfirms.push_back({&answer, &value});
    auto settled = qCoro(&answer, &detail::SeamAnswer::settled);
    co_await settled;
    co_return value;
}

QCoro::Task<std::optional<QString>> TestUiSeams::openFile(QWidget*, FileOpenRequest request) {
    _files.append(request);
    if (!_fileAnswers.empty()) {
        std::optional<QString> answer = _fileAnswers.front();
        _fileAnswers.pop_front();
        co_return answer;
    }
    detail::SeamAnswer answer;
    std::optional<QString> value;
    _pendingFiles.push_back({&answer, &value});
    auto settled = qCoro(&answer, &detail::SeamAnswer::settled);
    co_await settled;
    co_return value;
}

bool TestUiSeams::answerConfirm(bool answer) {
    // Goes past entries whose coroutine is gone, so the answer reaches the oldest request still
    // alive instead of being lost on a dead one.
    while (!_pendingConfirms.empty()) {
        PendingConfirm pending = _pendingConfirms.front();
        _pendingConfirms.pop_front();
        // The asking coroutine may have been dropped meanwhile.
        if (pending.answer) {
            *pending.value = answer;
            pending.answer->settle();
            return true;
        }
    }
    return false;
}

bool TestUiSeams::answerFile(std::optional<QString> path) {
    while (!_pendingFiles.empty()) {
        PendingFile pending = _pendingFiles.front();
        _pendingFiles.pop_front();
        // path is moved from at most once, because this branch returns.
        if (pending.answer) {
            *pending.value = std::move(path);
            pending.answer->settle();
            return true;
        }
    }
    return false;
}

} // namespace tidewick
