#pragma once

#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QToolButton;

namespace tidewick {
class ReceiverController;
class UiSeams;
namespace ui {
class Badge;
class CopyButton;
class PaneText;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

// One sent item of the history: icon, main text, size and time, and its actions.
class DownlinkTile final : public QWidget {
    Q_OBJECT
public:
    DownlinkTile(ReceiverController& controller, UiSeams& seams, const MobileInboxEntry& item,
                 QWidget* parent = nullptr);

    const MobileInboxEntry& item() const { return _item; }
    QString mainText() const;
    QString sizeText() const;
    QString timeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The row's actions (the buttons run them).
    QCoro::Task<void> _confirmDelete();
    QCoro::Task<void> _copyAttachmentLink();
    QCoro::Task<void> _openAttachment();
    void _restyle();
    QColor _color() const;

    ReceiverController& _controller;
    UiSeams& _seams;
    MobileInboxEntry _item;
    ui::Badge* _badge = nullptr;
    ui::PaneText* _main = nullptr;
    ui::PaneText* _size = nullptr;
    ui::PaneText* _time = nullptr;
    ui::CopyButton* _copy = nullptr;
    QToolButton* _open = nullptr;
    QToolButton* _copyLink = nullptr;
    QToolButton* _delete = nullptr;
};

} // namespace tidewick::panes
