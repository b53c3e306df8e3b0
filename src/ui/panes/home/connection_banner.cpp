#include "ui/panes/home/connection_banner.h"

#include "theme/tidewick_theme.h"
#include "ui_kit/chip.h"
#include "ui_kit/labels.h"
#include "ui_kit/wrapped_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// ---- ConnectionBanner ----

// 26 × 26: a 14-px dot in the state colour; while connected a halo behind it that grows and fades
// with the pulse.
class ConnectionBanner::Pulse final : public QWidget {
public:
    explicit Pulse(ConnectionBanner* banner) : QWidget(banner), _banner(banner) {
        setObjectName(u"connectionPulse"_s);
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor color = _banner->stateColor();
        const QPointF centre = QRectF(rect()).center();
        if (_banner->haloDrawn()) {
            const double t = _banner->pulse();
            const double r = haloDiameter(t) / 2;
            painter.setBrush(withOpacity(color, haloOpacity(t)));
            painter.drawEllipse(centre, r, r);
        }
        painter.setBrush(color);
        painter.drawEllipse(centre, 7, 7);
    }

private:
    ConnectionBanner* _banner;
};

ConnectionBanner::ConnectionBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(u"connectionBanner"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    _indicator = new Pulse(this);
    row->addWidget(_indicator, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(u"connectionTitle"_s);
    first->addWidget(_title);
    _stage = new ui::Chip(QString(), QColor(kDisconnected), ui::Chip::Mark::None, 12, 600, this);
    _stage->setObjectName(u"connectionStage"_s);
    first->addWidget(_stage, 0, Qt::AlignVCenter);
    first->addStretch(1);
    column->addLayout(first);
    _event = new ui::PaneText(QString(), ui::paneFont(12.5), ui::ToneColor::Token::TextSecondary, 1, this);
    _event->setObjectName(u"connectionEvent"_s);
    column->addWidget(_event);
    row->addLayout(column, 1);

    // t runs 0 → 1 → 0 continuously, 1200 ms each way, for the whole life of the banner.
    _pulse = new QVariantAnimation(this);
    _pulse->setDuration(2 * kPulseHalfMs);
    _pulse->setKeyValueAt(0.0, 0.0);
    _pulse->setKeyValueAt(0.5, 1.0);
    _pulse->setKeyValueAt(1.0, 0.0);
    _pulse->setLoopCount(-1);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        if (_connected) {
            _indicator->update();
        }
    });
    _pulse->start();
    setState(false, std::nullopt, QString());
}

bool ConnectionBanner::pulsing() const {
    return _pulse->state() == QAbstractAnimation::Running;
}

QColor ConnectionBanner::stateColor() const {
    return QColor::fromRgba(_connected ? kConnected : kDisconnected);
}

void ConnectionBanner::setState(bool connected, std::optional<SessionStage> stage, const QString& lastEvent) {
    if (connected != _connected || !_initialised) {
        _initialised = true;
        _connected = connected;
        const QColor color = stateColor();
        _title->setText(connected ? u"已连接"_s : u"未连接"_s);
        _title->setStyleSheet(u"font-size: 16px; font-weight: 800; color: %1;"_s.arg(cssColor(color)));
        _stage->setColor(color);
        _indicator->update();
        update();
    }
    _stage->setText(stage ? stageLabel(*stage) : QString());
    _event->setText(lastEvent.isEmpty() ? u"—"_s : lastEvent);
}

QString ConnectionBanner::title() const {
    return _title->text();
}

QString ConnectionBanner::stageText() const {
    return _stage->text();
}

QString ConnectionBanner::eventText() const {
    return _event->text();
}

void ConnectionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = stateColor();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, withOpacity(color, 0.14));
    gradient.setColorAt(1, withOpacity(color, 0.03));
    painter.setBrush(gradient);
    painter.setPen(QPen(withOpacity(color, 0.30), 1.0));
    painter.drawRoundedRect(box, 12, 12);
}

} // namespace tidewick::panes
