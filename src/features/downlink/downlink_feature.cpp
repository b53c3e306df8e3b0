#include "features/downlink/downlink_feature.h"

#include "core/load_reporting.h"
#include "core/mobile_requests.h"
#include "features/receiver_context.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Base of three calls: with a query it lists a page, as it stands it takes a POST, and with "/id"
// appended it deletes one entry.
const QString inboxPath = u"/api/agent/mobile-inbox"_s;

// The upload file, opened for reading; a file that cannot be opened fails with the system's reason.
std::unique_ptr<QFile> openUploadFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw ReceiverException(u"无法读取所选文件：%1"_s.arg(file->errorString()));
    }
    return file;
}

} // namespace

DownlinkFeature::DownlinkFeature(ReceiverContext& context) : QObject(context.owner()), _context(context) {}

void DownlinkFeature::_changed() {
    Q_EMIT downlinkStateChanged();
    _context.notifyChanged();
}

qint64 DownlinkFeature::downlinkTotalPages() const {
    return mobile::totalPages(_downlinkTotal, downlinkPageSize);
}

// A deletion elsewhere can shrink the history below the stored page, so readers get the number
// fitted to the last known total; _downlinkPage itself is not changed here.
qint64 DownlinkFeature::downlinkPage() const {
    return mobile::clampedPage(_downlinkPage, downlinkTotalPages());
}

// ---- History ----

QCoro::Task<void> DownlinkFeature::loadDownlinks() {
    if (!_context.isPaired()) {
        co_return;
    }
    // Named, not temporaries: GCC 12 may destroy a temporary argument of a co_awaited coroutine
    // call twice.
    const std::function<void()> notify = [this] { _changed(); };
    const Action fetch = [this] { return _fetchDownlinks(); };
    const std::optional<QString> timeoutText = u"下发记录加载超时，请检查网络"_s;
    co_await runSilent(this, &_downlinkHistoryBusy, _context.errors(), timeoutText, notify, fetch);
}

QCoro::Task<void> DownlinkFeature::_fetchDownlinks() {
    const QString path = inboxPath + u'?' + mobile::pageQuery(downlinkPage(), downlinkPageSize);
    QPointer<DownlinkFeature> self(this);
    http::Request request =
        mobile::agentRequest(_context.config(), "GET", path, _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    const auto answer = mobile::okAnswerObject(response);
    if (!self || !answer) {
        co_return;
    }
    // Both values are read before either is stored, so that a bad answer changes nothing.
    QList<MobileInboxEntry> items = readObjectElements<MobileInboxEntry>(
        json::readArrayLenient(*answer, "items"_L1), MobileInboxEntry::fromJson);
    const qint64 total = json::readInt(*answer, "total"_L1);
    _downlinks = std::move(items);
    _downlinkTotal = total;
    Q_EMIT downlinksChanged();
}

QCoro::Task<void> DownlinkFeature::nextDownlinkPage() {
    // With three pages, 3 + 1 = 4 is cut back to 3 and the last page is loaded again. std::clamp
    // needs its lower bound not above the upper one, so downlinkTotalPages() must give at least 1
    // even for an empty history.
    _downlinkPage = std::clamp<qint64>(_downlinkPage + 1, 1, downlinkTotalPages());
    co_await loadDownlinks();
}

QCoro::Task<void> DownlinkFeature::prevDownlinkPage() {
    // On page 1 the step gives 0, which is raised to 1, so the first page is simply fetched again.
    _downlinkPage = std::clamp<qint64>(_downlinkPage - 1, 1, downlinkTotalPages());
    co_await loadDownlinks();
}

// ---- Actions ----

QCoro::Task<void> DownlinkFeature::_withDownlinkRequest(Action action) {
    if (!_context.isPaired()) {
        throw ReceiverException(_context.notPairedText());
    }
    const std::function<void()> notify = [this] { _changed(); };
    const QString timeoutText = u"下发请求超时，请检查网络"_s;
    co_await runWrapped(this, _downlinkBusy, _context.errors(), timeoutText, notify, action);
}

QCoro::Task<void> DownlinkFeature::sendMobileInboxText(QString text) {
    const QString trimmed = text.trimmed();
    // Checked before the pairing, so a blank text is refused with this message even when unpaired.
    if (trimmed.isEmpty()) {
        throw ReceiverException(u"请输入要下发的正文"_s);
    }
    // The lambda is no coroutine itself: it calls the member, whose by-value parameter takes its
    // own copy of the text.
    const Action post = [this, trimmed] { return _postMobileInboxText(trimmed); };
    co_await _withDownlinkRequest(post);
}

QCoro::Task<void> DownlinkFeature::_postMobileInboxText(QString text) {
    json::OrderedObject body;
    body.append({u"body"_s, text});
    http::Request request =
        mobile::agentRequest(_context.config(), "POST", inboxPath, _context.timings().requestLimit, body);
    QPointer<DownlinkFeature> self(this);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 201) {
        mobile::refuse(response);
    }
    _context.log(LogLevel::Info, u"已下发文本到手机"_s);
    _downlinkPage = 1;
    _context.startDetached(loadDownlinks());
}

QCoro::Task<void> DownlinkFeature::deleteDownlink(qint64 id) {
    // An id of zero or less is dropped without a request or an error, whether paired or not.
    if (id <= 0) {
        co_return;
    }
    const Action remove = [this, id] { return _deleteDownlinkRequest(id); };
    co_await _withDownlinkRequest(remove);
}

QCoro::Task<void> DownlinkFeature::_deleteDownlinkRequest(qint64 id) {
    QPointer<DownlinkFeature> self(this);
    http::Request request = mobile::agentRequest(
        _context.config(), "DELETE", inboxPath + u'/' + QString::number(id), _context.timings().requestLimit);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 200) {
        mobile::refuse(response);
    }
    co_await loadDownlinks();
}

// ---- File upload: prepare → PUT → complete ----

QCoro::Task<void> DownlinkFeature::uploadMobileInboxFile(QString name, QString path) {
    // Trimming serves only this test; the path is passed on unchanged, since a file name may
    // really begin or end with a space.
    if (path.trimmed().isEmpty()) {
        throw ReceiverException(u"无法读取所选文件"_s);
    }
    const Action upload = [this, name, path] { return _uploadMobileInboxFile(name, path); };
    co_await _withDownlinkRequest(upload);
}

QCoro::Task<void> DownlinkFeature::_uploadMobileInboxFile(QString name, QString path) {
    QPointer<DownlinkFeature> self(this);
    const OSSUploadPrepare ticket = co_await _prepareAgentOSSUpload(name, path);
    if (!self) {
        co_return;
    }
    co_await _putFileToOSS(ticket, path);
    if (!self) {
        co_return;
    }
    json::OrderedObject body;
    body.append({u"upload_token"_s, ticket.uploadToken});
    http::Request request =
        mobile::agentRequest(_context.config(), "POST", u"/api/agent/oss/uploads/complete"_s,
                             _context.timings().uploadLimit, body);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    if (!self) {
        co_return;
    }
    if (response.status != 201) {
        mobile::refuse(response);
    }
    _context.log(LogLevel::Info, u"已上传文件并下发到手机: "_s + name);
    _downlinkPage = 1;
    _context.startDetached(loadDownlinks());
}

QCoro::Task<OSSUploadPrepare> DownlinkFeature::_prepareAgentOSSUpload(QString name, QString path) {
    const qint64 size = openUploadFile(path)->size();
    json::OrderedObject body;
    body.append({u"purpose"_s, u"mobile_inbox_file"_s});
    body.append({u"file_name"_s, name});
    body.append({u"file_size"_s, size});
    body.append({u"mime_type"_s, guessContentType(name)});
    http::Request request = mobile::agentRequest(
        _context.config(), "POST", u"/api/agent/oss/uploads/prepare"_s, _context.timings().uploadLimit, body);
    const http::Response response = co_await http::send(_context.httpClient(), std::move(request));
    const QJsonObject answer = mobile::expectObject(response, u"无效上传凭证"_s);
    co_return OSSUploadPrepare::fromJson(answer);
}

QCoro::Task<void> DownlinkFeature::_putFileToOSS(OSSUploadPrepare ticket, QString path) {
    // One limit for the whole upload, reading the file included.
    const auto deadline = std::chrono::steady_clock::now() + _context.timings().uploadLimit;
    try {
        co_await _putFileToOSSInner(std::move(ticket), std::move(path), deadline);
    } catch (const TimeoutError&) {
        throw ReceiverException(u"上传超时（>60s），请检查网络或稍后重试"_s);
    }
}

QCoro::Task<void> DownlinkFeature::_putFileToOSSInner(OSSUploadPrepare ticket, QString path,
                                                      std::chrono::steady_clock::time_point deadline) {
    const QUrl url(ticket.uploadUrl);
    std::unique_ptr<QFile> file = openUploadFile(path);
    const qint64 size = file->size();
    _context.log(LogLevel::Info, u"开始上传文件到 OSS: host=%1 size=%2"_s.arg(url.host()).arg(size));

    http::Request request;
    request.method = "PUT";
    request.url = url;
    // The object store's address carries no credential of ours.
    request.redirects = http::Redirects::NoLessSafe;
    for (const auto& [name, value] : ticket.headers) {
        request.headers.append({name.toUtf8(), value.toUtf8()});
    }
    if (!uploadsFromMemory(size)) {
        // Streamed from disk with the declared length; the request owns the file from here on.
        std::shared_ptr<QFile> body(file.release());
        request.bodyDevice = body.get();
        request.bodyLength = size;
        request.keepAlive = body;
    } else {
        QByteArray bytes = file->readAll();
        if (bytes.size() != size) {
            throw ReceiverException(u"无法读取所选文件：%1"_s.arg(file->errorString()));
        }
        request.body = std::move(bytes);
        file.reset();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    request.limit = std::max(left, std::chrono::milliseconds(0));

    QPointer<DownlinkFeature> self(this);
    http::Response response;
    try {
        response = co_await http::send(_context.httpClient(), std::move(request));
    } catch (const ConnectionError& e) {
        throw ReceiverException(u"网络错误：无法连接 OSS（%1）"_s.arg(e.message()));
    } catch (const TransportError& e) {
        throw ReceiverException(u"网络错误（OSS）：%1"_s.arg(e.message()));
    }
    if (!self) {
        co_return;
    }
    _context.log(LogLevel::Info, u"OSS 上传响应: %1"_s.arg(response.status));
    if (response.status < 200 || response.status > 299) {
        throw ReceiverException(u"OSS 上传失败（%1）"_s.arg(response.status));
    }
}

QString DownlinkFeature::guessContentType(const QString& name) {
    static const std::pair<const char*, const char*> types[] = {
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},       {".png", "image/png"},
        {".gif", "image/gif"},  {".webp", "image/webp"},       {".heic", "image/heic"},
        {".mp4", "video/mp4"},  {".mov", "video/quicktime"},   {".pdf", "application/pdf"},
        {".txt", "text/plain"}, {".json", "application/json"}, {".csv", "text/csv"},
    };
    const QString lower = name.toLower();
    for (const auto& [ending, type] : types) {
        if (lower.endsWith(QLatin1StringView(ending))) {
            return QString::fromLatin1(type);
        }
    }
    return u"application/octet-stream"_s;
}

} // namespace tidewick
