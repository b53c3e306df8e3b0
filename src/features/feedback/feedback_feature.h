#pragma once

// Feedback: the history of the suggestions sent, page by page, with the service's replies, and
// sending a new one. One object of the receiver's core, owned by its context's owner.

#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace tidewick {

class ReceiverContext;

class FeedbackFeature final : public QObject {
    Q_OBJECT

public:
    static constexpr int feedbackPageSize = 20;

    // The context gives the pairing, the HTTP client, the request limit and the error banner
    // (errorMessage), and is told of every change (its general change notification).
    explicit FeedbackFeature(ReceiverContext& context);

    const QList<FeedbackItem>& feedbackItems() const { return _feedbackItems; }
    qint64 feedbackTotal() const { return _feedbackTotal; }
    qint64 feedbackTotalPages() const;
    qint64 feedbackPage() const;
    bool feedbackBusy() const { return _feedbackBusy; }
    // The contact the service suggests for a new suggestion ("" when it has none).
    const QString& feedbackDefaultContact() const { return _feedbackDefaultContact; }

    // The current history page. A failure is shown in errorMessage and passed on (a bad answer keeps
    // the page there was).
    QCoro::Task<void> loadFeedback();
    // loadFeedback for a pane just shown: a failure shows in errorMessage only.
    QCoro::Task<void> loadFeedbackInBackground();
    // Sends a suggestion (both texts trimmed; the content must not be blank), then loads the first
    // page. A failed reload after an accepted suggestion is told in errorMessage, not passed on.
    QCoro::Task<void> submitFeedback(QString contact, QString content);
    QCoro::Task<void> nextFeedbackPage();
    QCoro::Task<void> prevFeedbackPage();

Q_SIGNALS:
    // The history page holds other items than before (a load brought a different page), at once.
    void feedbackChanged();
    // A submission or a load began or ended, or the page, its count or the default contact changed,
    // at once (before the change notice).
    void feedbackStateChanged();

private:
    using Action = std::function<QCoro::Task<void>()>;

    QCoro::Task<void> _withFeedbackRequest(Action action);
    QCoro::Task<void> _fetchFeedback();
    QCoro::Task<void> _postFeedback(QString contact, QString content);
    void _changed();

    ReceiverContext& _context;
    QList<FeedbackItem> _feedbackItems;
    qint64 _feedbackTotal = 0;
    qint64 _feedbackPage = 1;
    bool _feedbackBusy = false;
    QString _feedbackDefaultContact;
};

} // namespace tidewick
