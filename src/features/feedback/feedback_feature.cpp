#include "features/feedback/feedback_feature.h"

#include "core/load_reporting.h"
#include "core/mobile_requests.h"
#include "features/receiver_context.h"

#include <QPointer>

namespace tidewick {

using namespace Qt::StringLiterals;

FeedbackFeature::FeedbackFeature(ReceiverContext& context) : QObject(context.owner()), _context(context) {}

void FeedbackFeature::_changed() {
    Q_EMIT feedbackStateChanged();
    _context.notifyChanged();
}

qint64 FeedbackFeature::feedbackTotalPages() const {
    return mobile::totalPages(_feedbackTotal, feedbackPageSize);
}

// The stored page is fitted to the last known total on reading and is not itself changed.
qint64 FeedbackFeature::feedbackPage() const {
    return mobile::clampedPage(_feedbackPage, feedbackTotalPages());
}

QCoro::Task<void> FeedbackFeature::_withFeedbackRequest(Action action) {
    if (!_context.isPaired()) {
        throw ReceiverException(_context.notPairedText());
    }
    // Named, not temporaries: GCC 12 may destroy a temporary argument of a co_awaited coroutine
    // call twice.
    const std::function<void()> notify = [this] { _changed(); };
    const QString timeoutText = u"反馈请求超时，请检查网络"_s;
    co_await runWrapped(this, _feedbackBusy, _context.errors(), timeoutText, notify, action);
}

QCoro::Task<void> FeedbackFeature::loadFeedback() {
    const Action fetch = [this] { return _fetchFeedback(); };
    co_await _withFeedbackRequest(fetch);
}

QCoro::Task<void> FeedbackFeature::loadFeedbackInBackground() {
    try {
        co_await loadFeedback();
    } catch (const std::exception&) {
        // Shown by the error banner (errorMessage) only.
    }
}

QCoro::Task<void> FeedbackFeature::_fetchFeedback() {
    const QString path = u"/api/agent/feedback?"_s + mobile::pageQuery(feedbackPage(), feedbackPageSize);
    QPointer<FeedbackFeature> self(this);
    http::Request request =
        mobile::agentRequest(_context.config(), "GET", path, _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    const QJsonObject answer = mobile::expectObject(response, u"反馈历史响应无效"_s);
    // All three are read before any is stored: a bad answer keeps the previous page.
    QList<FeedbackItem> items =
        readObjectElements<FeedbackItem>(json::readArrayLenient(answer, "items"_L1), FeedbackItem::fromJson);
    const qint64 total = json::readInt(answer, "total"_L1);
    QString defaultContact = json::readText(answer, "default_contact"_L1);
    const bool itemsChanged = items != _feedbackItems;
    _feedbackItems = std::move(items);
    _feedbackTotal = total;
    _feedbackDefaultContact = std::move(defaultContact);
    if (itemsChanged) {
        Q_EMIT feedbackChanged();
    }
}

QCoro::Task<void> FeedbackFeature::submitFeedback(QString contact, QString content) {
    const QString trimmedContent = content.trimmed();
    // Only the content is required; an empty contact is sent as it is. The test comes before the
    // pairing check.
    if (trimmedContent.isEmpty()) {
        throw ReceiverException(u"请输入意见建议内容"_s);
    }
    const QString trimmedContact = contact.trimmed();
    const Action post = [this, trimmedContact, trimmedContent] {
        return _postFeedback(trimmedContact, trimmedContent);
    };
    co_await _withFeedbackRequest(post);
}

QCoro::Task<void> FeedbackFeature::_postFeedback(QString contact, QString content) {
    json::OrderedObject body;
    body.append({u"contact"_s, contact});
    body.append({u"content"_s, content});
    http::Request request = mobile::agentRequest(_context.config(), "POST", u"/api/agent/feedback"_s,
                                                 _context.timings().requestLimit, body);
    QPointer<FeedbackFeature> self(this);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 201) {
        mobile::refuse(response);
    }
    _feedbackPage = 1;
    // The service has stored the feedback: the submit succeeded whatever the reload does. A failed
    // reload is reported on its own in the banner, so that nobody sends the same text twice.
    try {
        co_await loadFeedback();
    } catch (const std::exception&) {
        if (self) {
            ErrorMessage& errorMessage = _context.errors();
            errorMessage.set(u"意见建议已提交，但刷新历史记录失败："_s + errorMessage.text());
        }
    }
}

QCoro::Task<void> FeedbackFeature::nextFeedbackPage() {
    // With two pages, 2 + 1 = 3 is cut back to 2. The page count must be at least 1, or the bounds
    // of std::clamp would cross.
    _feedbackPage = std::clamp<qint64>(_feedbackPage + 1, 1, feedbackTotalPages());
    co_await loadFeedback();
}

QCoro::Task<void> FeedbackFeature::prevFeedbackPage() {
    // From page 1 the step to 0 is raised to 1, and that page is loaded again.
    _feedbackPage = std::clamp<qint64>(_feedbackPage - 1, 1, feedbackTotalPages());
    co_await loadFeedback();
}

} // namespace tidewick
