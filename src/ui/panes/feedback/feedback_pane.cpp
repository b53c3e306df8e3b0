#include "ui/panes/feedback/feedback_pane.h"

#include "core/detached.h"
#include "core/errors.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/skeleton.h"
#include "ui/shell/pull_refresh_area.h"
#include "ui/theme/tidewick_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneLabel;

FeedbackPaneInputs feedbackInputsOf(ReceiverController& controller) {
    FeedbackFeature* c = &controller.feedbackFeature();
    FeedbackPaneInputs in;
    in.defaultContact = c->feedbackDefaultContact();
    in.busy = c->feedbackBusy();
    in.page = c->feedbackPage();
    in.totalPages = c->feedbackTotalPages();
    in.submit = [c](QString contact, QString content) { return c->submitFeedback(contact, content); };
    in.refresh = [c] { return c->loadFeedback(); };
    if (in.page > 1) {
        in.previousPage = [c] { return c->prevFeedbackPage(); };
    }
    if (in.page < in.totalPages) {
        in.nextPage = [c] { return c->nextFeedbackPage(); };
    }
    return in;
}

QString feedbackMetaText(const FeedbackItem& item) {
    return formatDownlinkTime(item.createdAt) + u" · "_s + item.contact;
}

// ---- FeedbackTile ----

FeedbackTile::FeedbackTile(const FeedbackItem& item, QWidget* parent) : QWidget(parent), _item(item) {
    setObjectName(u"feedbackTile"_s);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* card = ui::paneCard(this);
    frame->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* content =
        ui::paneLabel(boundedText(item.content), TextStyle{FontSize::Body, QFont::DemiBold}, card);
    content->setObjectName(u"feedbackContent"_s);
    content->setWordWrap(true);
    content->setTextFormat(Qt::PlainText);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(content);
    _meta = ui::paneLabel(boundedText(feedbackMetaText(item), kPreviewChars, 1), text::caption, card);
    _meta->setObjectName(u"feedbackMeta"_s);
    _meta->setTextFormat(Qt::PlainText);
    column->addWidget(_meta);
    if (item.hasReply()) {
        column->addSpacing(2);
        _replyLabel = ui::paneLabel(u"回复"_s, text::caption, card);
        column->addWidget(_replyLabel);
        _reply = ui::paneLabel(boundedText(item.reply), text::body, card);
        _reply->setTextFormat(Qt::PlainText);
        _reply->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        _reply = ui::paneLabel(u"暂未回复"_s, text::secondary, card);
    }
    _reply->setObjectName(u"feedbackReply"_s);
    _reply->setWordWrap(true);
    column->addWidget(_reply);
}

QString FeedbackTile::metaText() const {
    return _meta->text();
}

QString FeedbackTile::replyText() const {
    return _reply->text();
}

// ---- FeedbackPane ----

namespace {

// The content field: 6 lines high, growing to 12 with its text.
class ContentEdit final : public QPlainTextEdit {
public:
    explicit ContentEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTabChangesFocus(true);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
    }
    QSize sizeHint() const override {
        const int lines = std::clamp(static_cast<int>(std::ceil(document()->size().height())), 6, 12);
        const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 10;
        return {QPlainTextEdit::sizeHint().width(), lines * QFontMetrics(font()).lineSpacing() + frame};
    }
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }
};

} // namespace

FeedbackPane::FeedbackPane(UiSeams& seams, FeedbackPaneInputs inputs, std::shared_ptr<PaneDrafts> drafts,
                           QWidget* parent)
    : QWidget(parent), _seams(seams), _inputs(std::move(inputs)),
      _drafts(drafts ? std::move(drafts) : std::make_shared<PaneDrafts>()) {
    setObjectName(u"feedbackPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    _tabs = new QTabBar(this);
    _tabs->setObjectName(u"feedbackTabs"_s);
    _tabs->addTab(u"意见建议"_s);
    _tabs->addTab(u"历史记录"_s);
    _tabs->setExpanding(false);
    _tabs->setDrawBase(false);
    outer->addWidget(_tabs);
    _pages = new QStackedWidget(this);
    outer->addWidget(_pages, 1);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    // Form.
    auto* formScroll = new QScrollArea(_pages);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    formScroll->setFocusPolicy(Qt::NoFocus); // the form's fields are the Tab stops
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* formPage = new QWidget(formScroll);
    auto* formColumn = new QVBoxLayout(formPage);
    formColumn->setContentsMargins(0, 0, 4, 0);
    auto* card = ui::paneCard(formPage);
    card->setObjectName(u"feedbackForm"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(6);
    column->addWidget(ui::paneLabel(u"意见建议"_s, text::cardTitle, card));
    column->addSpacing(6);
    column->addWidget(ui::paneLabel(u"联系方式"_s, text::fieldLabel, card));
    _contact = new QLineEdit(card);
    _contact->setObjectName(u"feedbackContact"_s);
    // A contact typed earlier wins over the service's suggestion.
    _contact->setText(_drafts->feedbackContact.trimmed().isEmpty() ? _inputs.defaultContact
                                                                   : _drafts->feedbackContact);
    connect(_contact, &QLineEdit::textChanged, this,
            [this](const QString& text) { _drafts->feedbackContact = text; });
    column->addWidget(_contact);
    column->addSpacing(6);
    column->addWidget(ui::paneLabel(u"内容"_s, text::fieldLabel, card));
    _content = new ContentEdit(card);
    _content->setObjectName(u"feedbackContentField"_s);
    if (!_drafts->feedbackContent.isEmpty()) {
        _content->setPlainText(_drafts->feedbackContent);
        _content->moveCursor(QTextCursor::End);
    }
    connect(_content, &QPlainTextEdit::textChanged, this,
            [this] { _drafts->feedbackContent = _content->toPlainText(); });
    column->addWidget(_content);
    column->addSpacing(8);
    _submit = new QPushButton(u"提交"_s, card);
    _submit->setObjectName(u"feedbackSubmit"_s);
    setTwButtonStyle(_submit, TwButtonStyle::PrimaryFilled);
    _submit->setIconSize(QSize(16, 16));
    _submitBusy = new ui::ButtonBusy(_submit, 16, false);
    connect(_submit, &QPushButton::clicked, this, [this] { startDetached(_submitForm()); });
    column->addWidget(_submit, 0, Qt::AlignLeft);
    formColumn->addWidget(card);
    formColumn->addStretch(1);
    formScroll->setWidget(formPage);
    _pages->addWidget(formScroll);

    // History.
    _history = new PullRefreshArea(_pages);
    _history->setObjectName(u"feedbackHistory"_s);
    QPointer<FeedbackPane> self(this);
    _history->setRefreshAction([self]() -> QCoro::Task<void> {
        if (!self || !self->_inputs.refresh) {
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return self->_inputs.refresh();
    });
    _historyBody = new QWidget(_history);
    auto* historyColumn = new QVBoxLayout(_historyBody);
    historyColumn->setContentsMargins(0, 0, 4, 0);
    historyColumn->setSpacing(0);
    auto* list = new QWidget(_historyBody);
    _historyLayout = new QVBoxLayout(list);
    _historyLayout->setContentsMargins(0, 0, 0, 0);
    _historyLayout->setSpacing(10);
    _skeleton = new ui::Skeleton({.count = 4, .height = 72, .gap = 10, .radius = 12, .width = 320}, list);
    _skeleton->setObjectName(u"feedbackSkeleton"_s);
    _historyLayout->addWidget(_skeleton);
    _empty =
        ui::paneLabel(u"暂无历史记录"_s, TextStyle{FontSize::Body, QFont::Normal, TextTone::Secondary}, list);
    _empty->setObjectName(u"feedbackEmpty"_s);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(120);
    _historyLayout->addWidget(_empty);
    historyColumn->addWidget(list);
    historyColumn->addSpacing(10);
    _pager = new ui::Pager(_historyBody);
    _pager->setObjectName(u"feedbackPager"_s);
    connect(_pager, &ui::Pager::previousRequested, this, [this] {
        if (_inputs.previousPage) {
            startDetached(_inputs.previousPage());
        }
    });
    connect(_pager, &ui::Pager::nextRequested, this, [this] {
        if (_inputs.nextPage) {
            startDetached(_inputs.nextPage());
        }
    });
    historyColumn->addWidget(_pager);
    historyColumn->addStretch(1);
    _history->setWidget(_historyBody);
    _pages->addWidget(_history);

    _render();
    _restyle();
}

void FeedbackPane::setInputs(FeedbackPaneInputs inputs) {
    _inputs = std::move(inputs);
    // A blank contact takes the default contact; a typed one is never overwritten.
    if (_contact->text().trimmed().isEmpty() && !_inputs.defaultContact.isEmpty()) {
        _contact->setText(_inputs.defaultContact);
    }
    _render();
}

int FeedbackPane::currentTab() const {
    return _tabs->currentIndex();
}

void FeedbackPane::_render() {
    const bool isWorking = working();
    _contact->setEnabled(!isWorking);
    _content->setEnabled(!isWorking);
    _submit->setEnabled(!isWorking);
    _submitBusy->setBusy(isWorking);

    const bool noItems = _tiles.isEmpty();
    _skeleton->setVisible(_inputs.busy && noItems);
    _empty->setVisible(!_inputs.busy && noItems);
    _pager->setPage(_inputs.page, _inputs.totalPages);
}

void FeedbackPane::setItems(const QList<FeedbackItem>& items) {
    for (FeedbackTile* tile : std::as_const(_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    for (const FeedbackItem& item : items) {
        auto* tile = new FeedbackTile(item, _skeleton->parentWidget());
        _historyLayout->addWidget(tile);
        _tiles.append(tile);
    }
    _render();
}

void FeedbackPane::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _submitBusy->setIdle(ui::icon(ui::Icon::Send, t.tones.onAccent, 16, ui::kPaneIconDisabledOpacity),
                         u"提交"_s);
    _submitBusy->setRingColor(ThemeTone::OnAccent);
}

void FeedbackPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

QCoro::Task<void> FeedbackPane::_submitForm() {
    QPointer<FeedbackPane> self(this);
    UiSeams& seams = _seams;
    const QString content = _content->toPlainText().trimmed();
    if (content.isEmpty()) {
        seams.showSnackBar(this, u"请输入意见建议内容"_s);
        co_return;
    }
    if (!_inputs.submit) {
        co_return;
    }
    _submitting = true;
    _render();
    const QString contact = _contact->text().trimmed();
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = _inputs.submit(contact, content);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // Sent while another pane was shown: the content must not come back for a second send.
        if (!failure) {
            clearSentDraft(drafts->feedbackContent, content);
        }
        co_return;
    }
    if (failure) {
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            text = errorText(e);
        } catch (...) {
            text = u"未知错误"_s;
        }
        seams.showSnackBar(this, text);
    } else {
        _content->clear();
        _tabs->setCurrentIndex(1);
        seams.showSnackBar(this, u"提交成功"_s);
    }
    _submitting = false;
    _render();
}

FeedbackPane* bindFeedbackPane(ReceiverController& controller, UiSeams& seams,
                               std::shared_ptr<PaneDrafts> drafts, QWidget* parent) {
    auto* pane = new FeedbackPane(seams, feedbackInputsOf(controller), std::move(drafts), parent);
    ReceiverController* c = &controller;
    FeedbackFeature* feedback = &controller.feedbackFeature();
    pane->setItems(feedback->feedbackItems());
    // The inputs follow the feedback's state (busy, page, default contact), once the changes of a
    // moment are settled.
    (new ui::SettledRedraw(controller, pane, [pane, c] { pane->setInputs(feedbackInputsOf(*c)); }))
        ->follow(feedback, &FeedbackFeature::feedbackStateChanged)
        ->follow(feedback, &FeedbackFeature::feedbackChanged);
    QObject::connect(feedback, &FeedbackFeature::feedbackChanged, pane,
                     [pane, feedback] { pane->setItems(feedback->feedbackItems()); });
    return pane;
}

} // namespace tidewick::panes
