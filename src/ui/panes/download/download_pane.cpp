/*
 * Builds a scrolling page of three cards: the installed and latest versions, a text about other
 * clients, and links derived from the configured server address. Two separate paths keep it
 * current: release changes redraw the version card, and configuration changes rebuild the link
 * rows if the addresses differ. Both paths also run once during construction to fill the empty
 * widgets. The button actions are coroutines that report through the seams; those that wait check
 * that the pane still exists before using it again.
 */
#include "ui/panes/download/download_pane.h"

#include "core/detached.h"
#include "core/models.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/external_url.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/tone_color.h"
#include "ui/panes/pane_loads.h"
#include "ui/shell/run_when_back.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneLabel;

namespace {

// A card with an icon on a tinted square and a title; the caller adds the rest to the column.
QVBoxLayout* titledCard(QWidget* parent, const QString& name, ui::Icon icon, ThemeTone color,
                        const QString& title, QWidget** cardOut) {
    // The card belongs to parent but is not placed in any layout here; the caller does that with
    // the pointer from cardOut. The returned column already holds the header, so whatever is added
    // to it appears below the title.
    auto* card = ui::paneCard(parent);
    card->setObjectName(name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ui::Badge(icon, color, 36, 20, 10, 0.14, card));
    header->addWidget(ui::paneLabel(title, text::cardTitle, card), 1);
    column->addLayout(header);
    *cardOut = card;
    return column;
}

} // namespace

QList<DownloadLink> downloadLinks(const QString& serverUrl) {
    // Pages for a browser: the service's site without any user information of the address.
    const QString base = trimServerUrl(addressForDisplay(trimServerUrl(serverUrl)));
    // The suffixes bring their own leading slash, and the order of the entries is the order of the
    // rows on the card.
    return {
        {u"产品介绍与官网"_s, base + u"/"_s},
        {u"下载页（各端安装包）"_s, base + u"/downloads.html"_s},
        {u"Android 发送端 APK（直链）"_s, base + u"/downloads/tidewick-sender-android.apk"_s},
        {u"在线使用说明"_s, base + u"/guide.html"_s},
    };
}

DownloadPane::DownloadPane(ReceiverController& controller, UiSeams& seams, QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams) {
    setObjectName(u"downloadPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The scroll area, its content widget and the content's column come as one set: cards are
    // created under content and added to column.
    const auto [scroll, content, column] = ui::paneScrollColumn(this, QMargins(0, 0, 4, 0));

    QWidget* versionCard = nullptr;
    QVBoxLayout* version = titledCard(content, u"downloadVersionCard"_s, ui::Icon::Desktop, ThemeTone::Blue,
                                      u"本机桌面接收端"_s, &versionCard);
    // The three labels start empty and get their text from _showRelease, which also decides
    // whether the latest version and the notes are visible at all.
    _version = ui::paneLabel(QString(), text::body, versionCard);
    _version->setObjectName(u"downloadVersion"_s);
    version->addWidget(_version);
    _latest = ui::paneLabel(QString(), text::body, versionCard);
    _latest->setObjectName(u"downloadLatest"_s);
    _latest->setWordWrap(true);
    version->addWidget(_latest);
    _notes = ui::paneLabel(QString(), text::secondary, versionCard);
    _notes->setObjectName(u"downloadNotes"_s);
    _notes->setWordWrap(true);
    version->addWidget(_notes);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _check = new QPushButton(u"检测更新"_s, versionCard);
    _check->setObjectName(u"downloadCheck"_s);
    setTwButtonStyle(_check, TwButtonStyle::PrimaryFilled);
    _check->setIconSize(QSize(16, 16));
    // Wraps the check button for its busy display. Its idle icon and caption are supplied in
    // _restyle, its busy state in _showRelease.
    _checkBusy = new ui::ButtonBusy(_check, 16, false);
    // The click handler cannot wait for a coroutine, so the task is started detached and must
    // itself cope with the pane being destroyed.
    connect(_check, &QPushButton::clicked, this, [this] { startDetached(_checkUpdate()); });
    buttons->addWidget(_check);
    _download = new QPushButton(u"下载新版本"_s, versionCard);
    _download->setObjectName(u"downloadLatestButton"_s);
    setTwButtonStyle(_download, TwButtonStyle::CompactOutlined);
    _download->setIconSize(QSize(16, 16));
    connect(_download, &QPushButton::clicked, this, [this] { startDetached(_openLatestDownload()); });
    buttons->addWidget(_download);
    buttons->addStretch(1);
    version->addLayout(buttons);
    column->addWidget(versionCard);

    QWidget* clientCard = nullptr;
    QVBoxLayout* client = titledCard(content, u"downloadClientCard"_s, ui::Icon::Download, ThemeTone::Orange,
                                     u"获取发送端与其他客户端"_s, &clientCard);
    auto* clientText =
        ui::paneLabel(u"手机发送端 App 可在各大应用商店搜索「潮汐灯芯」下载；也可通过下方链接访问官网下载页，"
                      u"获取 Android APK、桌面版与命令行版。"_s,
                      text::body, clientCard);
    clientText->setWordWrap(true);
    client->addWidget(clientText);
    column->addWidget(clientCard);

    QWidget* linksCard = nullptr;
    QVBoxLayout* links = titledCard(content, u"downloadLinksCard"_s, ui::Icon::Link, ThemeTone::Amber,
                                    u"官网与下载地址"_s, &linksCard);
    // The rows get a container of their own, so a rebuild can empty it without touching the card's
    // header.
    _linkRows = new QWidget(linksCard);
    auto* rows = new QVBoxLayout(_linkRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    links->addWidget(_linkRows);
    column->addWidget(linksCard);
    column->addStretch(1);
    // The content is handed over once its column is filled; the scroll area then owns it.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The links follow the service's address (the configuration).
    (new ui::SettledRedraw(controller, this, [this] {
        _render();
    }))->follow(&controller, &ReceiverController::configChanged);
    // The pane is the receiver, so Qt drops this connection when the pane is destroyed.
    connect(&controller.releasesFeature(), &ReleasesFeature::releasesChanged, this,
            &DownloadPane::_showRelease);
    // The signals report only later changes, so the current state is drawn here by hand. These
    // calls need the labels, the buttons and the busy wrapper created above.
    _render();
    _showRelease();
    _restyle();

    // Comes last, when the widgets are complete and the release signal is already connected.
    startMadePaneLoads(controller, Pane::Download, {.widget = this});
}

DownloadPane::~DownloadPane() = default;

void DownloadPane::_showRelease() {
    // Redraws the card from the feature's current state and keeps nothing of its own, so it can be
    // called at any time and any number of times.
    const ReleasesFeature& c = _controller.releasesFeature();
    // Version 1.4.0 with build number 27 reads as 1.4.0 (27); until the version information is
    // loaded a waiting text stands in its place.
    _version->setText(u"当前版本："_s +
                      (c.versionInfoLoaded()
                           ? u"%1 (%2)"_s.arg(c.desktopVersion()).arg(c.desktopBuildNumber())
                           : u"读取中…"_s));
    const auto& feed = c.releaseFeed();
    const bool update = c.desktopUpdateAvailable();
    // Without a feed the label is hidden and keeps its old text, which is why latestText looks at
    // visibility first.
    _latest->setVisible(feed.has_value());
    if (feed) {
        const AppRelease& latest = feed->latest;
        if (update) {
            _latest->setText(u"最新版本：%1（build %2）"_s.arg(latest.version).arg(latest.buildNumber));
            _latest->setStyleSheet(u"font-size: 14px; font-weight: 700; color: %1;"_s.arg(
                cssColor(TidewickTokens::of(this).tones.warning)));
            // An invalid variant removes the dynamic property, so the secondary role left by an
            // earlier call does not linger beside the warning colour.
            _latest->setProperty("twRole", QVariant());
        } else {
            _latest->setText(u"服务端记录的最新版本："_s + latest.version);
            _latest->setStyleSheet(u"font-size: 14px; font-weight: 400;"_s);
            _latest->setProperty("twRole", u"secondary"_s);
        }
        // Qt does not re-evaluate style sheet rules when a dynamic property changes. Unpolishing
        // and polishing the label makes the new twRole count.
        _latest->style()->unpolish(_latest);
        _latest->style()->polish(_latest);
    }
    // Without a feed the list is empty, which clears the text. Otherwise the notes are joined into
    // one line: two notes A and B become A · B.
    const QStringList notes = feed ? feed->latest.notes : QStringList();
    _notes->setText(boundedText(notes.join(u" · "_s)));
    _notes->setVisible(feed.has_value() && !notes.isEmpty());
    // The button is disabled for as long as the feature is busy, whoever started the work, so a
    // second check cannot be started from here meanwhile.
    _check->setEnabled(!c.appReleaseBusy());
    _checkBusy->setBusy(c.appReleaseBusy());
    // Offered only for an available update. The release may still lack an address, which
    // _openLatestDownload handles.
    _download->setVisible(update);
}

void DownloadPane::_render() {
    const QList<DownloadLink> links = downloadLinks(_controller.config().serverUrl);
    // A configuration change that leaves the addresses alone keeps the existing rows, and with
    // them a text selection or the keyboard focus inside them.
    if (!_linksBuilt || links != _linksShown) {
        _rebuildLinks(links);
    }
}

void DownloadPane::_rebuildLinks(const QList<DownloadLink>& links) {
    // The state is recorded together with the rebuild, so the next _render compares against the
    // links now on screen.
    _linksBuilt = true;
    _linksShown = links;
    auto* rows = static_cast<QVBoxLayout*>(_linkRows->layout());
    // takeAt shifts the remaining items down, so index 0 is taken until nothing is left. It also
    // passes ownership of the layout item to the caller, hence the delete; the item does not own
    // its widget, which is disposed of separately.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the old row is hidden at once to keep it
            // from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const DownloadLink& link : links) {
        auto* row = new ui::TintBox(_linkRows);
        row->setObjectName(u"downloadLinkRow"_s);
        row->setFill(ui::ToneColor::Token::Background, 1, 1);
        row->setOutline(ui::ToneColor::Token::Border, 1);
        row->setRadius(radius::control);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 12, 10);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::paneLabel(link.label, TextStyle{FontSize::Body, QFont::DemiBold}, row));
        auto* address =
            ui::paneLabel(link.address, TextStyle{FontSize::Small, QFont::Normal, TextTone::Accent}, row);
        address->setObjectName(u"downloadLinkAddress"_s);
        // The address can be selected with mouse or keyboard, so it can be taken over by hand as
        // well as with the buttons.
        address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        address->setCursor(Qt::IBeamCursor);
        address->setProperty("twFocusable", true);
        address->setWordWrap(true);
        texts->addWidget(address);
        line->addLayout(texts, 1);
        auto* open = new QPushButton(u"打开"_s, row);
        open->setObjectName(u"downloadLinkOpen"_s);
        setTwButtonStyle(open, TwButtonStyle::CompactOutlined);
        // The handlers run long after the loop has ended, so they capture their own copy of the
        // address instead of the loop's reference.
        const QString target = link.address;
        connect(open, &QPushButton::clicked, this, [this, target] { startDetached(openAddress(target)); });
        auto* copy = new QPushButton(u"复制"_s, row);
        copy->setObjectName(u"downloadLinkCopy"_s);
        setTwButtonStyle(copy, TwButtonStyle::CompactOutlined);
        connect(copy, &QPushButton::clicked, this, [this, target] { startDetached(copyAddress(target)); });
        line->addWidget(open, 0, Qt::AlignVCenter);
        line->addWidget(copy, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
}

QString DownloadPane::versionText() const {
    return _version->text();
}

QString DownloadPane::latestText() const {
    // isVisibleTo ignores whether the pane itself is on screen: the text is returned even while
    // the pane is hidden, and an empty string only if the label was hidden within it.
    return _latest->isVisibleTo(this) ? _latest->text() : QString();
}

QString DownloadPane::notesText() const {
    return _notes->isVisibleTo(this) ? _notes->text() : QString();
}

void DownloadPane::_restyle() {
    // Holds the icons that depend on theme colours. The check button's icon goes through the busy
    // wrapper rather than straight to the button, so that the wrapper has it for the idle state.
    const TidewickTokens t = TidewickTokens::of(this);
    _checkBusy->setIdle(ui::icon(ui::Icon::Update, t.tones.onAccent, 16, ui::kPaneIconDisabledOpacity),
                        u"检测更新"_s);
    _checkBusy->setRingColor(ThemeTone::OnAccent);
    _download->setIcon(ui::icon(ui::Icon::Download, t.textPrimary, 16, ui::kPaneIconDisabledOpacity));
}

void DownloadPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

// ---- Actions ----

QCoro::Task<void> DownloadPane::_checkUpdate() {
    // Covers only the message of a check the user asked for; the card is updated by the
    // releasesChanged signal. The feed is read after the wait, so it reflects this check and not
    // the state at the click.
    QPointer<DownloadPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    QCoro::Task<void> checking = c->releasesFeature().checkDesktopUpdate();
    co_await std::move(checking);
    if (!self) {
        co_return;
    }
    const ReleasesFeature& releases = c->releasesFeature();
    const auto& feed = releases.releaseFeed();
    // A failed check answers nothing, whatever an earlier check found (its release stays on the card).
    if (releases.updateCheckFailed() || !feed) {
        seams.showSnackBar(this, u"暂时无法获取版本信息，请稍后重试"_s);
    } else if (releases.desktopUpdateAvailable()) {
        seams.showSnackBar(
            this, u"发现新版本 %1（build %2）"_s.arg(feed->latest.version).arg(feed->latest.buildNumber));
    } else {
        seams.showSnackBar(this, u"当前已是最新版本"_s);
    }
}

QCoro::Task<void> DownloadPane::_openLatestDownload() {
    const auto& feed = _controller.releasesFeature().releaseFeed();
    // A missing feed and a blank address both end up as an empty string, so one test covers them.
    const QString url = feed ? feed->latest.downloadUrl.trimmed() : QString();
    if (url.isEmpty()) {
        _seams.showSnackBar(this, u"请先检测更新以获取下载链接"_s);
        co_return;
    }
    if (!openExternalUrl(url)) {
        _seams.showSnackBar(this, u"无法打开下载链接"_s);
    }
}

QCoro::Task<void> DownloadPane::openAddress(QString address) {
    // Only a failure is reported, with a pointer to the copy button; a browser that opens is its
    // own confirmation.
    if (!openExternalUrl(address)) {
        _seams.showSnackBar(this, u"无法打开浏览器，请使用复制链接"_s);
    }
    co_return;
}

QCoro::Task<void> DownloadPane::copyAddress(QString address) {
    // The address is taken by value, so the coroutine owns a copy that is still valid for the
    // message after the wait. The pane may be gone by then, hence the guard.
    QPointer<DownloadPane> self(this);
    UiSeams& seams = _seams;
    QCoro::Task<bool> copying = ui::copyReportingFailure(this, seams, address);
    const bool copied = co_await std::move(copying);
    // The message names the copied address, and only after a successful copy; a false result adds
    // nothing here.
    if (copied && self) {
        seams.showSnackBar(this, u"已复制："_s + address);
    }
}

} // namespace tidewick::panes
