#pragma once

// The feedback pane (tab 4, "反馈"): a form to send a suggestion and the history of sent
// suggestions with the service's replies, page by page. The pane does not read the controller: the
// home shell hands it the feedback state and callbacks (FeedbackPaneInputs) at every redraw and the
// history page's items whenever they change; bindFeedbackPane does that for a controller.

#include "core/service_models.h"
#include "ui/shell/pane_drafts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QVariantAnimation;

namespace tidewick {
class ReceiverController;
class UiSeams;
namespace ui {
class Pager;
}
namespace ui {
class ButtonBusy;
class Skeleton;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class PullRefreshArea;

struct FeedbackPaneInputs {
    QString defaultContact;
    bool busy = false;
    qint64 page = 1;
    qint64 totalPages = 1;
    // submit(contact, content)
    std::function<QCoro::Task<void>(QString, QString)> submit;
    std::function<QCoro::Task<void>()> refresh;
    // Empty when there is no page in that direction.
    std::function<QCoro::Task<void>()> previousPage;
    std::function<QCoro::Task<void>()> nextPage;
};

// The inputs the home shell gives the pane for the controller's feedback state.
FeedbackPaneInputs feedbackInputsOf(ReceiverController& controller);

// "<time> · <contact>" of a history entry.
QString feedbackMetaText(const FeedbackItem& item);

// One history entry: content, time and contact, the reply or "暂未回复".
class FeedbackTile final : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackTile(const FeedbackItem& item, QWidget* parent = nullptr);
    const FeedbackItem& item() const { return _item; }
    QString metaText() const;
    // The reply as shown, or "暂未回复".
    QString replyText() const;
    bool hasReplyLabel() const { return _replyLabel != nullptr; }

private:
    FeedbackItem _item;
    QLabel* _meta = nullptr;
    QLabel* _replyLabel = nullptr;
    QLabel* _reply = nullptr;
};

class FeedbackPane final : public QWidget {
    Q_OBJECT
public:
    // The contact and content fields start from the drafts and write every change back (a pane of
    // its own when none are given).
    FeedbackPane(UiSeams& seams, FeedbackPaneInputs inputs, std::shared_ptr<PaneDrafts> drafts = nullptr,
                 QWidget* parent = nullptr);

    // A redraw with new inputs.
    void setInputs(FeedbackPaneInputs inputs);
    // The history page's items: one tile each, built anew.
    void setItems(const QList<FeedbackItem>& items);
    const FeedbackPaneInputs& inputs() const { return _inputs; }
    bool working() const { return _inputs.busy || _submitting; }

    int currentTab() const;

private:
    QCoro::Task<void> _submitForm();
    void _render();
    void _restyle();

protected:
    void changeEvent(QEvent* event) override;

private:
    UiSeams& _seams;
    FeedbackPaneInputs _inputs;
    std::shared_ptr<PaneDrafts> _drafts;
    bool _submitting = false;

    QTabBar* _tabs = nullptr;
    QStackedWidget* _pages = nullptr;
    QLineEdit* _contact = nullptr;
    QPlainTextEdit* _content = nullptr;
    QPushButton* _submit = nullptr;
    ui::ButtonBusy* _submitBusy = nullptr;
    PullRefreshArea* _history = nullptr;
    QWidget* _historyBody = nullptr;
    QVBoxLayout* _historyLayout = nullptr;
    ui::Skeleton* _skeleton = nullptr;
    QLabel* _empty = nullptr;
    QList<FeedbackTile*> _tiles;
    ui::Pager* _pager = nullptr;
};

// A FeedbackPane fed from the controller: new inputs at every change of the controller, new tiles
// when the feedback feature's history page holds other items.
FeedbackPane* bindFeedbackPane(ReceiverController& controller, UiSeams& seams,
                               std::shared_ptr<PaneDrafts> drafts = nullptr, QWidget* parent = nullptr);

} // namespace tidewick::panes
