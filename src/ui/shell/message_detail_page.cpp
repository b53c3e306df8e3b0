#include "ui/shell/message_detail_page.h"

#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "ui/kit/badge.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/external_url.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/tone_color.h"
#include "ui/shell/page_host.h"
#include "ui/theme/tidewick_theme.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;
using ui::Icon;

namespace detail {

void openMessageAttachment(QWidget* context, UiSeams& seams, const QString& body,
                           const QString& downloadUrl) {
    const QString link = attachmentLink(body, downloadUrl);
    if (link.isEmpty()) {
        seams.showSnackBar(context, u"没有可用的下载链接"_s);
        return;
    }
    QPointer<QWidget> guard(context);
    if (!openExternalUrl(link) && guard) {
        seams.showSnackBar(context, u"无法打开下载链接"_s);
    }
}

void copyMessageAttachment(QWidget* context, UiSeams& seams, const QString& body,
                           const QString& downloadUrl) {
    const QString link = attachmentLink(body, downloadUrl);
    if (link.isEmpty()) {
        return;
    }
    UiSeams* s = &seams;
    // The context guards the continuation: a widget gone meanwhile shows nothing.
    QCoro::connect(ui::copyReportingFailure(context, seams, link), context, [context, s](bool copied) {
        if (copied)
            s->showSnackBar(context, u"下载链接已复制"_s);
    });
}

bool showsBodyUnderFile(const MessageEntry& message) {
    return !message.body().isEmpty() && message.body() != u"[文件] "_s + message.fileName();
}

} // namespace detail

MessageDetailPage::MessageDetailPage(MessageEntry message, UiSeams& seams, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _seams(seams) {
    setObjectName(u"messageDetailPage"_s);
    setProperty("twRole", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar with the back navigation.
    auto* bar = new QWidget(this);
    bar->setObjectName(u"messageDetailBar"_s);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 16, 0);
    barRow->setSpacing(8);
    _back = new QToolButton(bar);
    _back->setObjectName(u"messageDetailBack"_s);
    setTwButtonStyle(_back, TwButtonStyle::Icon);
    ui::setThemedIcon(_back, ui::Icon::Back, ui::ToneColor::Token::TextPrimary, 20);
    _back->setIconSize(QSize(20, 20));
    _back->setToolTip(u"返回"_s);
    _back->setAccessibleName(u"返回"_s);
    _back->setCursor(Qt::PointingHandCursor);
    connect(_back, &QToolButton::clicked, this, &MessageDetailPage::goBack);
    barRow->addWidget(_back);
    _title = ui::paneLabel(boundedText(title(), kPreviewChars, 1), TextStyle{FontSize::Headline, QFont::Bold},
                           bar);
    _title->setObjectName(u"messageDetailTitle"_s);
    _title->setMinimumWidth(40);
    barRow->addWidget(_title, 1);
    outer->addWidget(bar);
    auto* line = new QFrame(this);
    line->setProperty("twRole", u"divider"_s);
    outer->addWidget(line);

    // The text view scrolls by itself and lays out only what it shows; a long text is shown one
    // page at a time, so no single layout ever holds millions of characters.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    auto* id = ui::paneLabel(u"delivery_id=%1"_s.arg(_message.deliveryId()), text::caption, content);
    id->setObjectName(u"messageDetailDeliveryId"_s);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(id);

    const bool file = _message.isFile();
    if (file) {
        auto* card = ui::paneCard(content);
        card->setObjectName(u"messageDetailFileCard"_s);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 14, 16, 14);
        cardColumn->setSpacing(10);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new ui::Badge(ui::Icon::File, ui::ToneColor::Token::Accent, 36, 20, 10, 0.12, card));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* name = ui::paneLabel(boundedText(_message.fileName()), text::cardTitle, card);
        name->setObjectName(u"messageDetailFileName"_s);
        name->setWordWrap(true);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(name);
        if (_message.fileSize() > 0) {
            auto* size = ui::paneLabel(formatFileSize(_message.fileSize()), text::secondary, card);
            size->setObjectName(u"messageDetailFileSize"_s);
            names->addWidget(size);
        }
        head->addLayout(names, 1);
        cardColumn->addLayout(head);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        _open = new QPushButton(ui::icon(ui::Icon::OpenInNew, TidewickTokens::of(card).tones.onAccent, 16),
                                u"打开下载链接"_s, card);
        _open->setObjectName(u"messageDetailOpen"_s);
        setTwButtonStyle(_open, TwButtonStyle::PrimaryFilled);
        _copy = new QPushButton(u"复制下载链接"_s, card);
        ui::setThemedIcon(_copy, ui::Icon::Link, ui::ToneColor::Token::TextPrimary, 16);
        _copy->setObjectName(u"messageDetailCopy"_s);
        setTwButtonStyle(_copy, TwButtonStyle::CompactOutlined);
        for (QPushButton* b : {_open, _copy}) {
            b->setCursor(Qt::PointingHandCursor);
            actions->addWidget(b);
        }
        actions->addStretch(1);
        cardColumn->addLayout(actions);
        connect(_open, &QPushButton::clicked, this, [this] {
            detail::openMessageAttachment(this, _seams, _message.body(), _message.downloadUrl());
        });
        connect(_copy, &QPushButton::clicked, this, [this] {
            detail::copyMessageAttachment(this, _seams, _message.body(), _message.downloadUrl());
        });
        column->addWidget(card);
    }
    if (!file || detail::showsBodyUnderFile(_message)) {
        _pageStarts = textPageStarts(_message.body());
        _body = new QPlainTextEdit(content);
        _body->setObjectName(u"messageDetailBody"_s);
        _body->setReadOnly(true);
        _body->setFrameShape(QFrame::NoFrame);
        _body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        _body->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ui::copySelectionThroughClipboardWriter(_body, _seams);
        // Borderless; the focus ring in the accent (the palette's highlight) while it has the focus.
        _body->setStyleSheet(u"QPlainTextEdit { font-size: 15px; background: transparent;"
                             " border: 2px solid transparent; padding: 0px; }"
                             " QPlainTextEdit:focus { border-color: palette(highlight); }"_s);
        _body->document()->setDocumentMargin(0);
        column->addWidget(_body, 1);
        _pager = new ui::Pager(content);
        _pager->setObjectName(u"messageDetailPager"_s);
        _pager->setVisible(_pageStarts.size() > 1);
        connect(_pager, &ui::Pager::previousRequested, this, [this] { showBodyPage(_bodyPage - 1); });
        connect(_pager, &ui::Pager::nextRequested, this, [this] { showBodyPage(_bodyPage + 1); });
        column->addWidget(_pager);
        if (_message.textTruncated()) {
            // The history keeps only the beginning of an old long text: say how long it was.
            auto* kept =
                ui::paneLabel(u"全文 %1 字，仅保留开头"_s.arg(_message.textLength()), text::caption, content);
            kept->setObjectName(u"messageDetailKeptNote"_s);
            column->addWidget(kept);
        }
        showBodyPage(1);
    } else {
        column->addStretch(1);
    }
    outer->addWidget(content, 1);
}

qsizetype MessageDetailPage::bodyPageCount() const {
    return _pageStarts.size();
}

void MessageDetailPage::showBodyPage(qsizetype page) {
    if (!_body || _pageStarts.isEmpty()) {
        return;
    }
    page = std::clamp<qsizetype>(page, 1, _pageStarts.size());
    _bodyPage = page;
    const qsizetype start = _pageStarts.at(page - 1);
    const qsizetype end = page < _pageStarts.size() ? _pageStarts.at(page) : _message.body().size();
    _body->setPlainText(_message.body().mid(start, end - start));
    _pager->setPage(page, _pageStarts.size());
}

QString MessageDetailPage::title() const {
    return _message.isFile() ? _message.fileName() : u"delivery_id=%1"_s.arg(_message.deliveryId());
}

MessageDetailPage* MessageDetailPage::push(QWidget* host, const MessageEntry& message, UiSeams& seams) {
    // The home shell shows it in place of its own screen, whose keys then rest.
    if (auto* pages = dynamic_cast<PageHost*>(host)) {
        auto* page = new MessageDetailPage(message, seams);
        pages->pushPage(page);
        return page;
    }
    auto* page = new MessageDetailPage(message, seams, host);
    page->setGeometry(host->rect());
    host->installEventFilter(page);
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
    return page;
}

bool MessageDetailPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void MessageDetailPage::goBack() {
    if (_leaving) {
        return;
    }
    _leaving = true;
    hide();
    emit closed();
    deleteLater();
}

void MessageDetailPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (ui::isThemeChange(event)) {
        ui::refreshThemedIcons(this);
    }
}

void MessageDetailPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MessageDetailPage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        goBack();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tidewick
