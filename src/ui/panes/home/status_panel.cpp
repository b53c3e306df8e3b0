#include "ui/panes/home/status_panel.h"

#include "ui/kit/badge.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/labels.h"
#include "ui/kit/wrapped_text.h"
#include "ui/theme/tidewick_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// ---- StatusCard ----

StatusCard::StatusCard(const StatusCardData& data, QWidget* parent)
    : ui::PressTarget(parent), _color(data.color), _onTap(data.onTap), _action(data.action) {
    setObjectName(u"statusCard"_s);
    if (_onTap) {
        setRole(Role::Button);
        // The mouse reaches tap() through the Hoverable wrapper; the keyboard and screen readers here.
        connect(this, &ui::PressTarget::pressed, this, &StatusCard::tap);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new ui::Badge(data.icon, _color, 36, 20, 10, 0.16, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    _label = new ui::PaneText(data.label, ui::paneFont(FontSize::Caption),
                              ui::ToneColor::Token::TextSecondary, 1, this);
    _label->setObjectName(u"statusCardLabel"_s);
    column->addWidget(_label);
    _value = new ui::PaneText(QString(), ui::paneFont(FontSize::Lead, QFont::Bold),
                              ui::ToneColor::Token::TextPrimary, 2, this);
    _value->setObjectName(u"statusCardValue"_s);
    column->addWidget(_value);
    auto* centred = new QVBoxLayout;
    centred->addStretch(1);
    centred->addLayout(column);
    centred->addStretch(1);
    row->addLayout(centred, 1);
    setValue(data.value);
}

void StatusCard::setValue(const QString& value) {
    _value->setText(value.isEmpty() ? u"-"_s : value);
    if (_onTap) {
        const QString state = _label->text() + u"："_s + _value->text();
        setAccessibleName(_action.isEmpty() ? state : _action + u"（"_s + state + u"）"_s);
    }
}

QString StatusCard::label() const {
    return _label->text();
}

QString StatusCard::shownValue() const {
    return _value->text();
}

void StatusCard::tap() {
    if (_onTap) {
        _onTap();
    }
}

void StatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QColor color = _color.resolve(this);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, withOpacity(color, 0.10));
    gradient.setColorAt(1, withOpacity(color, 0.02));
    painter.setBrush(gradient);
    painter.setPen(QPen(withOpacity(color, 0.16), 1.0));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius::card, radius::card);
    paintFocusRing(&painter, box, radius::card);
}

// ---- StatusPanel ----

namespace {
constexpr int kGap = 8;
constexpr double kAspect = 2.6;

int cardHeightFor(int width) {
    const int columns = StatusPanel::columnsFor(width);
    const int cardWidth = (width - kGap * (columns - 1)) / columns;
    return static_cast<int>(cardWidth / kAspect);
}
} // namespace

StatusPanel::StatusPanel(const QList<StatusCardData>& cards, QWidget* parent) : QWidget(parent) {
    setObjectName(u"statusPanel"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const StatusCardData& data : cards) {
        auto* card = new StatusCard(data, nullptr);
        auto* wrapper = new ui::Hoverable(card, 12, card->tappable(), this);
        if (card->tappable()) {
            connect(wrapper, &ui::Hoverable::clicked, card, &StatusCard::tap);
        }
        _cards.append(card);
        _wrappers.append(wrapper);
    }
}

int StatusPanel::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = static_cast<int>((_cards.size() + columns - 1) / columns);
    return rows * cardHeightFor(width) + std::max(0, rows - 1) * kGap;
}

QSize StatusPanel::sizeHint() const {
    return {760, heightForWidth(760)};
}

QSize StatusPanel::minimumSizeHint() const {
    return {320, heightForWidth(320)};
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int perRow = columns();
    const int cardWidth = (width() - kGap * (perRow - 1)) / perRow;
    const int cardHeight = cardHeightFor(width());
    for (int i = 0; i < _wrappers.size(); ++i) {
        const int r = i / perRow;
        const int c = i % perRow;
        _wrappers[i]->setGeometry(c * (cardWidth + kGap), r * (cardHeight + kGap), cardWidth, cardHeight);
    }
}

} // namespace tidewick::panes
