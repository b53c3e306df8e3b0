/*
 * Draws one history entry as a tinted row and runs its actions: copying a text, opening or copying
 * a file's link, and deleting the entry. The constructor decides from the entry which labels and
 * buttons exist, so the optional ones stay null and later code tests them before use. Buttons
 * start coroutines detached from the click. Messages go to the surrounding pane where there is
 * one, because a row can be destroyed while its own action is still waiting.
 */
#include "ui/panes/downlink/downlink_tile.h"

#include "ui/panes/downlink/downlink_pane.h"
#include "ui/panes/failure_text.h"

#include "core/detached.h"
#include "core/errors.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/external_url.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/skeleton.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/shell/run_when_back.h"
#include "ui/theme/tidewick_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;

// ---- DownlinkTile ----

namespace {

QToolButton* iconButton(const QString& caption, QWidget* parent) {
    // The button shows only an icon, so the caption is given both as tooltip and as accessible
    // name. The icon itself is set in _restyle, since it depends on the text colour.
    auto* button = new QToolButton(parent);
    setTwButtonStyle(button, TwButtonStyle::Icon);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The widget that shows a row's messages: the pane, which outlives the rows it rebuilds.
QWidget* messageHost(QWidget* tile) {
    // The search starts at the tile itself and climbs to the nearest pane.
    for (QWidget* w = tile; w; w = w->parentWidget()) {
        if (qobject_cast<DownlinkPane*>(w)) {
            return w;
        }
    }
    // Without a pane above it the tile hosts its own messages, so the result is null only for a
    // null argument.
    return tile;
}

} // namespace

// The entry is copied into the row, while the controller and the seams are held by reference and
// must outlive it.
DownlinkTile::DownlinkTile(ReceiverController& controller, UiSeams& seams, const MobileInboxEntry& item,
                           QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams), _item(item) {
    setObjectName(u"downlinkTile"_s);
    const QColor color = _color();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    _badge = new ui::Badge(item.isFile() ? ui::Icon::File : ui::Icon::TextDoc, color, 32, 18, 8, 0.14, this);
    row->addWidget(_badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _main = new ui::PaneText(mainText(), ui::paneFont(FontSize::Body, QFont::DemiBold),
                             ui::ToneColor::Token::TextPrimary, 3, this);
    _main->setObjectName(u"downlinkTileMain"_s);
    column->addWidget(_main);
    // A file of unknown or zero size gets no size line; _size then stays null and sizeText answers
    // an empty string.
    if (item.isFile() && item.fileSize > 0) {
        column->addSpacing(2);
        _size = new ui::PaneText(formatFileSize(item.fileSize), ui::paneFont(FontSize::Caption),
                                 ui::ToneColor::Token::TextSecondary, 1, this);
        _size->setObjectName(u"downlinkTileSize"_s);
        column->addWidget(_size);
    }
    column->addSpacing(4);
    _time = new ui::PaneText(formatDownlinkTime(item.createdAt), ui::paneFont(FontSize::Caption),
                             ui::ToneColor::Token::TextSecondary, 1, this);
    _time->setObjectName(u"downlinkTileTime"_s);
    column->addWidget(_time);
    row->addLayout(column, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    // Only a text entry with a body can be copied; an empty body leaves the row without this
    // button.
    if (!item.isFile() && !item.body.isEmpty()) {
        _copy = new ui::CopyButton(item.body, u"复制"_s, true, this);
        _copy->setObjectName(u"downlinkCopy"_s);
        actions->addWidget(_copy);
    }
    // The two link buttons exist together or not at all. The test uses the same attachmentLink
    // call as their actions, so the buttons appear only when that call yields a link.
    if (item.isFile() && !attachmentLink(item.body, item.downloadUrl).isEmpty()) {
        _open = iconButton(u"打开下载链接"_s, this);
        _open->setObjectName(u"downlinkOpen"_s);
        connect(_open, &QToolButton::clicked, this, [this] { startDetached(_openAttachment()); });
        actions->addWidget(_open);
        _copyLink = iconButton(u"复制下载链接"_s, this);
        _copyLink->setObjectName(u"downlinkCopyLink"_s);
        connect(_copyLink, &QToolButton::clicked, this, [this] { startDetached(_copyAttachmentLink()); });
        actions->addWidget(_copyLink);
    }
    _delete = iconButton(u"删除"_s, this);
    _delete->setObjectName(u"downlinkDelete"_s);
    // Unlike the other actions, deletion is offered for both texts and files.
    connect(_delete, &QToolButton::clicked, this, [this] { startDetached(_confirmDelete()); });
    actions->addWidget(_delete);
    row->addLayout(actions);
    row->setAlignment(actions, Qt::AlignTop);
    // Must come after the buttons are made: _restyle sets the delete icon without a null check.
    _restyle();
}

QColor DownlinkTile::_color() const {
    const TidewickTones tones = TidewickTokens::of(this).tones;
    return _item.isFile() ? tones.cyan : tones.indigo;
}

QString DownlinkTile::mainText() const {
    // A file without a name still gets a generic caption, so its main line is not blank.
    if (_item.isFile()) {
        return _item.fileName.isEmpty() ? u"文件"_s : _item.fileName;
    }
    return _item.body;
}

QString DownlinkTile::sizeText() const {
    return _size ? _size->text() : QString();
}

QString DownlinkTile::timeText() const {
    return _time->text();
}

void DownlinkTile::_restyle() {
    // Icons are rendered in a fixed colour, so they have to be made again whenever the text colour
    // changes. The constructor calls this once and changeEvent on each palette change.
    const QColor text = ui::textColorOf(this);
    if (_open) {
        _open->setIcon(ui::icon(ui::Icon::OpenInNew, text, 18, ui::kPaneIconDisabledOpacity));
    }
    if (_copyLink) {
        _copyLink->setIcon(ui::icon(ui::Icon::Link, text, 18, ui::kPaneIconDisabledOpacity));
    }
    _delete->setIcon(ui::icon(ui::Icon::Delete, text, 18, ui::kPaneIconDisabledOpacity));
}

void DownlinkTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

void DownlinkTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up at every paint, so the background follows the theme without any
    // stored state.
    const QColor color = _color();
    painter.setBrush(withOpacity(color, 0.05));
    painter.setPen(QPen(withOpacity(color, 0.18), 1.0));
    // The pen is 1 wide and centred on the path. Moving each edge in by half a pixel keeps the
    // outline inside the widget: a row 200 wide is outlined from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::control, radius::control);
}

QCoro::Task<void> DownlinkTile::_confirmDelete() {
    // The host is found while the tile still exists, because its parent chain cannot be walked
    // once it has been destroyed. The other locals serve the same end: after the waits the code
    // does not go through the tile's members.
    QPointer<QWidget> host = messageHost(this);
    QPointer<DownlinkTile> self(this);
    UiSeams& seams = _seams;
    ReceiverController& controller = _controller;
    const qint64 id = _item.id;
    ConfirmRequest request;
    request.title = u"删除下发记录"_s;
    request.text = u"确定从服务端删除这条下发记录吗？此操作不可恢复。"_s;
    request.cancelLabel = u"取消"_s;
    request.confirmLabel = u"删除"_s;
    QCoro::Task<bool> asked = seams.confirm(this, request);
    const bool yes = co_await std::move(asked);
    // A row destroyed while the question was open counts as a refusal, even if the answer was yes.
    if (!yes || !self) {
        co_return;
    }
    // From here on the tile is no longer needed; the id and the controller reference are enough to
    // delete the entry and catch its failure.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> removing = controller.downlinkFeature().deleteDownlink(id);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The reload after the deletion rebuilds the rows, so the message goes to the pane.
    if (!host) {
        co_return;
    }
    seams.showSnackBar(host, failure ? exceptionText(failure) : u"已删除下发记录"_s);
}

QCoro::Task<void> DownlinkTile::_openAttachment() {
    // Nothing is awaited in this coroutine, so the tile cannot vanish between its steps and the
    // members can be used directly.
    const QString link = attachmentLink(_item.body, _item.downloadUrl);
    if (link.isEmpty()) {
        _seams.showSnackBar(messageHost(this), u"没有可用的下载链接"_s);
        co_return;
    }
    if (!openExternalUrl(link)) {
        _seams.showSnackBar(messageHost(this), u"无法打开下载链接"_s);
    }
}

QCoro::Task<void> DownlinkTile::_copyAttachmentLink() {
    // The link is worked out again from the stored entry rather than kept from construction; an
    // empty one ends the action without a message.
    const QString link = attachmentLink(_item.body, _item.downloadUrl);
    if (link.isEmpty()) {
        co_return;
    }
    QPointer<QWidget> host = messageHost(this);
    UiSeams& seams = _seams;
    QCoro::Task<bool> copying = ui::copyReportingFailure(host, seams, link);
    const bool copied = co_await std::move(copying);
    // The confirmation needs both a successful copy and a living host. A false result adds no
    // message here.
    if (copied && host) {
        seams.showSnackBar(host, u"下载链接已复制"_s);
    }
}

} // namespace tidewick::panes
