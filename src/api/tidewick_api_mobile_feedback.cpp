// Feedback: the history of sent suggestions with the service's replies, and sending a new one.
#include "api/tidewick_api.h"
#include "api/tidewick_api_mobile_requests.h"

namespace tidewick {

using namespace Qt::StringLiterals;

qint64 ReceiverController::feedbackTotalPages() const {
    return mobile::totalPages(_feedbackTotal, feedbackPageSize);
}

qint64 ReceiverController::feedbackPage() const {
    return mobile::clampedPage(_feedbackPage, feedbackTotalPages());
}

QCoro::Task<void> ReceiverController::_withFeedbackRequest(Action action) {
    if (!_isPaired()) {
        throw ReceiverException(_notPairedText());
    }
    co_await _runWrapped(&ReceiverController::_feedbackBusy, u"反馈请求超时，请检查网络"_s,
                         std::move(action));
}

QCoro::Task<void> ReceiverController::loadFeedback() {
    const Action fetch = [this] { return _fetchFeedback(); };
    co_await _withFeedbackRequest(fetch);
}

QCoro::Task<void> ReceiverController::_loadFeedbackInBackground() {
    try {
        co_await loadFeedback();
    } catch (const std::exception&) {
        // Shown by the error banner (errorMessage) only.
    }
}

QCoro::Task<void> ReceiverController::_fetchFeedback() {
    const QString path = u"/api/agent/feedback?"_s + mobile::pageQuery(feedbackPage(), feedbackPageSize);
    QPointer<ReceiverController> self(this);
    http::Request request = mobile::agentRequest(_config, "GET", path, _timings.requestLimit);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
    if (!self) {
        co_return;
    }
    const QJsonObject answer = mobile::expectObject(response, u"反馈历史响应无效"_s);
    // All three are read before any is stored: a bad answer keeps the previous page.
    QList<FeedbackItem> items =
        readObjectElements<FeedbackItem>(json::readArrayLenient(answer, "items"_L1), FeedbackItem::fromJson);
    const qint64 total = json::readInt(answer, "total"_L1);
    QString defaultContact = json::readText(answer, "default_contact"_L1);
    _feedbackItems = std::move(items);
    _feedbackTotal = total;
    _feedbackDefaultContact = std::move(defaultContact);
}

QCoro::Task<void> ReceiverController::submitFeedback(QString contact, QString content) {
    const QString trimmedContent = content.trimmed();
    if (trimmedContent.isEmpty()) {
        throw ReceiverException(u"请输入意见建议内容"_s);
    }
    const QString trimmedContact = contact.trimmed();
    const Action post = [this, trimmedContact, trimmedContent] {
        return _postFeedback(trimmedContact, trimmedContent);
    };
    co_await _withFeedbackRequest(post);
}

QCoro::Task<void> ReceiverController::_postFeedback(QString contact, QString content) {
    json::OrderedObject body;
    body.append({u"contact"_s, contact});
    body.append({u"content"_s, content});
    http::Request request =
        mobile::agentRequest(_config, "POST", u"/api/agent/feedback"_s, _timings.requestLimit, body);
    QPointer<ReceiverController> self(this);
    const http::Response response = co_await http::send(*_httpClient, std::move(request));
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
            _errorMessage = u"意见建议已提交，但刷新历史记录失败："_s + _errorMessage;
        }
    }
}

QCoro::Task<void> ReceiverController::nextFeedbackPage() {
    _feedbackPage = std::clamp<qint64>(_feedbackPage + 1, 1, feedbackTotalPages());
    co_await loadFeedback();
}

QCoro::Task<void> ReceiverController::prevFeedbackPage() {
    _feedbackPage = std::clamp<qint64>(_feedbackPage - 1, 1, feedbackTotalPages());
    co_await loadFeedback();
}

} // namespace tidewick
