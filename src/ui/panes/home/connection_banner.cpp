#include "ui/panes/home/connection_banner.h"

#include "ui/kit/chip.h"
#include "ui/kit/labels.h"
#include "ui/kit/seen_animation.h"
#include "ui/kit/wrapped_text.h"
#include "ui/theme/tidewick_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// ---- ConnectionBanner ----

// 26 × 26: a 14-px dot in the state colour; while connected a halo behind it that grows and fades
// with the pulse. Each step of the pulse is drawn once into a picture of its own and then only
// copied: an antialiased disc is drawn in many short spans, which the raster engine shares out to
// its thread pool, waking those threads at every frame.
class ConnectionBanner::Pulse final : public QWidget {
public:
    explicit Pulse(ConnectionBanner* banner) : QWidget(banner), _banner(banner) {
        setObjectName(u"connectionPulse"_s);
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = _banner->stateColor();
        const double ratio = devicePixelRatioF();
        if (color != _cachedColor || ratio != _cachedRatio) {
            _frames.clear();
            _cachedColor = color;
            _cachedRatio = ratio;
        }
        const int step =
            _banner->haloDrawn() ? static_cast<int>(std::lround(_banner->pulse() * kPulseSteps)) : -1;
        QImage& frame = _frames[step];
        if (frame.isNull()) {
            frame = drawFrame(color, step, ratio);
        }
        painter.drawImage(QPointF(0, 0), frame);
    }

private:
    // Step -1: the dot alone; 0 … kPulseSteps: with the halo at t = step / kPulseSteps.
    QImage drawFrame(const QColor& color, int step, double ratio) const {
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        if (step >= 0) {
            const double t = double(step) / kPulseSteps;
            const double r = haloDiameter(t) / 2;
            painter.setBrush(withOpacity(color, haloOpacity(t)));
            painter.drawEllipse(centre, r, r);
        }
        painter.setBrush(color);
        painter.drawEllipse(centre, 7, 7);
        return image;
    }

    ConnectionBanner* _banner;
    QColor _cachedColor;
    double _cachedRatio = 0;
    std::map<int, QImage> _frames;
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
    _stage = new ui::Chip(QString(), ThemeTone::Alert, ui::Chip::Mark::None, 12, 600, this);
    _stage->setObjectName(u"connectionStage"_s);
    first->addWidget(_stage, 0, Qt::AlignVCenter);
    first->addStretch(1);
    column->addLayout(first);
    _event = new ui::PaneText(QString(), ui::paneFont(FontSize::Footnote),
                              ui::ToneColor::Token::TextSecondary, 1, this);
    _event->setObjectName(u"connectionEvent"_s);
    column->addWidget(_event);
    row->addLayout(column, 1);

    // t runs 0 → 1 → 0, 1200 ms each way, while the halo is drawn and can be seen.
    _pulse = new QTimer(this);
    _pulse->setInterval(kPulseFrameMs);
    connect(_pulse, &QTimer::timeout, this, &ConnectionBanner::_advancePulse);
    _sight = new ui::SightWatch(
        _indicator, [this] { _followSight(); }, this);
    setState(false, std::nullopt, QString());
}

bool ConnectionBanner::pulsing() const {
    return _pulse->isActive();
}

QRect ConnectionBanner::haloRect(double t) {
    const double d = haloDiameter(t);
    // The antialiased edge reaches into the next pixel.
    return QRectF(13 - d / 2, 13 - d / 2, d, d).toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, 26, 26);
}

void ConnectionBanner::_followSight() {
    const bool wanted = _connected && _sight->seen();
    if (wanted && !_pulse->isActive()) {
        _pulseClock.start();
        _pulse->start();
    } else if (!wanted && _pulse->isActive()) {
        _pulseRanMs += _pulseClock.elapsed();
        _pulse->stop();
    }
}

void ConnectionBanner::_advancePulse() {
    const qint64 period = 2 * kPulseHalfMs;
    const qint64 at = (_pulseRanMs + _pulseClock.elapsed()) % period;
    const double before = _t;
    _t = double(at < kPulseHalfMs ? at : period - at) / kPulseHalfMs;
    // Only the halo's own square, as large as it was or is now.
    _indicator->update(haloRect(before) | haloRect(_t));
}

QColor ConnectionBanner::stateColor() const {
    const TidewickTones tones = TidewickTokens::of(this).tones;
    return _connected ? tones.success : tones.alert;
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
        _followSight();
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
    painter.drawRoundedRect(box, radius::card, radius::card);
}

} // namespace tidewick::panes
