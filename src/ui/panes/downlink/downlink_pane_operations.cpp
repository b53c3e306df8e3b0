// The downlink pane's operations: sending a text and uploading a file to the phone's inbox.
#include "ui/panes/downlink/downlink_pane.h"

#include "receiver/receiver_controller.h"
#include "ui/kit/labels.h"
#include "ui/kit/seams.h"
#include "ui/panes/downlink/downlink_text_edit.h"
#include "ui/panes/failure_text.h"

#include <QFileInfo>
#include <QPointer>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;
using ui::TintBox;

// ---- Operations ----

QCoro::Task<void> DownlinkPane::sendText() {
    // The task is suspended while the text goes out, and the pane may be destroyed meanwhile. What
    // is needed afterwards is therefore held in locals: the guard pointer, the seams reference and
    // a share of the drafts. After the wait no member is touched until self has been checked.
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const auto& m = c->membershipFeature().status();
    // An empty status does not block the send; only a known plan without the right stops it here.
    if (m && !m->rights.allowDownlink) {
        seams.showSnackBar(this, u"当前会员方案不支持向手机下发文本，请升级会员"_s);
        co_return;
    }
    const QString text = _text->toPlainText();
    const qint64 limit = bodyLimit();
    // A limit of 0 or less skips the check. Length is counted in grapheme clusters, as in the text
    // field, so with a limit of 5 a text of 5 clusters passes and one of 6 is refused.
    if (limit > 0 && graphemeCount(text) > limit) {
        seams.showSnackBar(this, u"正文超过 %1 字限制"_s.arg(limit));
        co_return;
    }
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = c->downlinkFeature().sendMobileInboxText(text);
        co_await std::move(sending);
    } catch (...) {
        // The exception is kept so that success and failure both pass the check on self before a
        // message is shown.
        failure = std::current_exception();
    }
    if (!self) {
        // Sent while another pane was shown: the draft must not come back for a second send.
        if (!failure) {
            clearSentDraft(drafts->downlinkText, text);
        }
        co_return;
    }
    // A failed send leaves the text in the field, ready for another try.
    if (failure) {
        seams.showSnackBar(this, exceptionText(failure));
        co_return;
    }
    _text->clear();
    seams.showSnackBar(this, u"已下发到手机"_s);
}

QCoro::Task<void> DownlinkPane::pickAndUpload() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const auto& m = c->membershipFeature().status();
    if (m && !m->rights.allowUpload) {
        seams.showSnackBar(this, u"当前会员方案不支持上传文件下发，请升级会员"_s);
        co_return;
    }
    FileOpenRequest request;
    request.title = u"选择要下发的文件"_s;
    request.directory = fileDialogStartFolder(_drafts->downlinkFolder);
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    QCoro::Task<std::optional<QString>> picking = seams.openFile(this, request);
    const std::optional<QString> path = co_await std::move(picking);
    // No value ends quietly, an empty path is reported as unreadable, and a real path is
    // remembered even if the pane is gone: for /data/docs/a.pdf the folder kept is /data/docs.
    if (path && !path->isEmpty()) {
        // The next dialog starts where this file was found (the drafts outlive the pane).
        drafts->downlinkFolder = QFileInfo(*path).absolutePath();
    }
    // A pane destroyed during the dialog also stops the upload, even when a file was picked.
    if (!self || !path) {
        co_return;
    }
    if (path->isEmpty()) {
        seams.showSnackBar(this, u"无法读取所选文件"_s);
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<void> uploading =
            c->downlinkFeature().uploadMobileInboxFile(QFileInfo(*path).fileName(), *path);
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    seams.showSnackBar(this, failure ? exceptionText(failure) : u"文件已下发到手机"_s);
}

} // namespace tidewick::panes
