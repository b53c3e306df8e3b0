#include "ui/shell/home_shell_widgets.h"

#include "core/util/text_preview.h"
#include "ui/kit/icons.h"
#include "ui/theme/tidewick_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tidewick::shell {

const QList<NavItem>& navItems() {
    static const QList<NavItem> items = {
        {ui::Icon::Home, QStringLiteral("首页"), ThemeTone::Blue},
        {ui::Icon::Mail, QStringLiteral("消息"), ThemeTone::Emerald},
        {ui::Icon::SendToMobile, QStringLiteral("下发"), ThemeTone::Amber},
        {ui::Icon::Receipt, QStringLiteral("日志"), ThemeTone::Violet},
        {ui::Icon::Feedback, QStringLiteral("反馈"), ThemeTone::Pink},
        {ui::Icon::Help, QStringLiteral("帮助"), ThemeTone::Cyan},
        {ui::Icon::Download, QStringLiteral("下载"), ThemeTone::Orange},
        {ui::Icon::Premium, QStringLiteral("会员"), ThemeTone::Purple},
    };
    return items;
}

// ---- NavButton ----

namespace {
constexpr QSize kRailIndicator{56, 32};
constexpr QSize kBarIndicator{60, 32};
constexpr int kIconSize = 22;
} // namespace

NavButton::NavButton(int index, NavItem item, Kind kind, QWidget* parent)
    : QAbstractButton(parent), _index(index), _item(std::move(item)), _kind(kind) {
    setObjectName(QStringLiteral("navButton%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(_item.label);
    setAccessibleName(_item.label);
    setToolTip(QString());
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(_index); });
    if (_kind == Kind::Bar) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void NavButton::setSelected(bool selected) {
    if (_selected != selected) {
        _selected = selected;
        update();
    }
}

QSize NavButton::sizeHint() const {
    return _kind == Kind::Rail ? QSize(88, 60) : QSize(72, 68);
}

QSize NavButton::minimumSizeHint() const {
    return _kind == Kind::Rail ? QSize(72, 56) : QSize(40, 64);
}

void NavButton::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize indicatorSize = _kind == Kind::Rail ? kRailIndicator : kBarIndicator;
    const int top = _kind == Kind::Rail ? 4 : 8;
    const int indicatorWidth = std::min(indicatorSize.width(), width() - 4);
    const QRectF indicator((width() - indicatorWidth) / 2.0, top, indicatorWidth, indicatorSize.height());
    const QColor base = t.background;
    const QColor itemColor = _item.color.resolve(t);
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(itemColor, 0.16));
        p.drawRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    } else if (_hovered || _pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.textPrimary, _pressed ? 0.10 : 0.05));
        p.drawRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    }
    if (hasFocus()) {
        p.setPen(focusRingPen(t));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(indicator.adjusted(-2, -2, 2, 2), indicator.height() / 2 + 2,
                          indicator.height() / 2 + 2);
    }
    // The selected icon is the filled one; its details show the indicator's tint on the page colour.
    const QColor cutout =
        QColor::fromRgbF(static_cast<float>(base.redF() * 0.84 + itemColor.redF() * 0.16),
                         static_cast<float>(base.greenF() * 0.84 + itemColor.greenF() * 0.16),
                         static_cast<float>(base.blueF() * 0.84 + itemColor.blueF() * 0.16));
    const QRectF iconRect(indicator.center().x() - kIconSize / 2.0, indicator.center().y() - kIconSize / 2.0,
                          kIconSize, kIconSize);
    ui::paintIcon(&p, _item.icon, iconRect, itemColor, _selected, cutout);

    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(_selected ? itemColor : t.textPrimary);
    const QRectF labelRect(0, indicator.bottom() + 3, width(), QFontMetrics(f).height() + 2);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(_item.label, Qt::ElideRight, width()));
}

void NavButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void NavButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        return;
    }
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        click();
    }
}

void NavButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void NavButton::leaveEvent(QEvent*) {
    _hovered = false;
    _pressed = false;
    update();
}

// ---- NavStrip ----

NavStrip::NavStrip(NavButton::Kind kind, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _kind(kind), _onSelect(std::move(onSelect)) {
    setObjectName(kind == NavButton::Kind::Rail ? QStringLiteral("navigationRail")
                                                : QStringLiteral("bottomNavigationBar"));
    QBoxLayout* layout = nullptr;
    if (kind == NavButton::Kind::Rail) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 8, 4, 8);
        layout->setSpacing(2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 4);
        layout->setSpacing(0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const auto& items = navItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new NavButton(i, items[i], kind, this);
        connect(button, &NavButton::activated, this, [this](int index) {
            if (_onSelect) {
                _onSelect(index);
            }
        });
        layout->addWidget(button, kind == NavButton::Kind::Bar ? 1 : 0);
        _buttons.append(button);
    }
    if (kind == NavButton::Kind::Rail) {
        layout->addStretch(1);
        setFixedWidth(96);
    } else {
        setFixedHeight(76);
    }
}

void NavStrip::setSelectedIndex(int index) {
    _selected = index;
    for (NavButton* b : _buttons) {
        b->setSelected(b->index() == index);
    }
}

void NavStrip::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.fillRect(rect(), t.background);
    if (_kind == NavButton::Kind::Bar) {
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
}

// ---- ErrorBanner ----

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14 + 22 + 10, 10, 14, 10);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("errorBannerText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_label, 1);
    _restyle();
}

void ErrorBanner::setText(const QString& text) {
    const QString shown = boundedText(text);
    if (_label->text() != shown) {
        _label->setText(shown);
    }
}

QString ErrorBanner::text() const {
    return _label->text();
}

void ErrorBanner::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(cssColor(t.danger)));
}

void ErrorBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _restyle();
    }
    QWidget::changeEvent(event);
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(t.danger, 0.20), 1.0));
    p.setBrush(withOpacity(t.danger, 0.08));
    p.drawRoundedRect(box, radius::control, radius::control);
    const double iconTop = std::min<double>((height() - 22) / 2.0, 10.0);
    ui::paintIcon(&p, ui::Icon::Error, QRectF(14, iconTop, 22, 22), t.danger);
}

} // namespace tidewick::shell
