/*
 * Lays out a placeholder column: a round icon badge, a title and a wrapped subtitle. Both
 * constructors hand over to _build, which creates the labels before it calls setTexts, because
 * setTexts writes straight into them. The badge asks its owner for the colour at each paint; a
 * colour fixed at construction wins over the one looked up by tone.
 */
#include "widgets/empty_state.h"

#include "theme/tidewick_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tidewick::widgets {

class EmptyState::Badge final : public QWidget {
public:
    // The owner is also the Qt parent and deletes the badge, so the raw pointer lasts as long as
    // the badge can paint.
    explicit Badge(EmptyState* owner) : QWidget(owner), _owner(owner) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = _owner->color();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.10));
        painter.drawEllipse(rect());
        // Centres the 30-pixel icon in the 64-pixel disc: (64 - 30) / 2 = 17 on each side.
        ui::paintIcon(&painter, _owner->_icon, QRectF(17, 17, 30, 30), color);
    }

private:
    EmptyState* _owner;
};

EmptyState::EmptyState(ui::Icon icon, const QString& title, const QString& subtitle, Tone tone,
                       QWidget* parent)
    : QWidget(parent), _icon(icon), _tone(tone) {
    _build(title, subtitle);
}

EmptyState::EmptyState(ui::Icon icon, const QString& title, const QString& subtitle, const QColor& color,
                       QWidget* parent)
    : QWidget(parent), _icon(icon), _fixedColor(color) {
    _build(title, subtitle);
}

void EmptyState::_build(const QString& title, const QString& subtitle) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the block
    // vertically centred.
    column->addStretch(1);
    auto* badge = new Badge(this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    _title = new QLabel(this);
    _title->setAlignment(Qt::AlignHCenter);
    _title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    column->addWidget(_title);
    column->addSpacing(6);
    _subtitle = new QLabel(this);
    _subtitle->setProperty("twRole", QStringLiteral("secondary"));
    _subtitle->setAlignment(Qt::AlignHCenter);
    _subtitle->setWordWrap(true);
    _subtitle->setTextFormat(Qt::RichText);
    column->addWidget(_subtitle);
    column->addStretch(1);
    setTexts(title, subtitle);
}

QString EmptyState::title() const {
    return _title->text();
}

QString EmptyState::subtitle() const {
    return _subtitleText;
}

void EmptyState::setTexts(const QString& title, const QString& subtitle) {
    _title->setText(title);
    // Kept apart because the label holds HTML, while subtitle() has to return the text as given.
    // Below, escaping comes before the newline replacement; the other way round the line-break
    // tags would be escaped too.
    _subtitleText = subtitle;
    // Rich text only to get the 1.5 line height; the subtitle itself is escaped.
    _subtitle->setText(QStringLiteral("<div style=\"line-height:150%;font-size:13px\">%1</div>")
                           .arg(subtitle.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
}

QColor EmptyState::color() const {
    if (_fixedColor) {
        return *_fixedColor;
    }
    // Looked up at each call rather than stored, so a repaint picks up the tokens valid at that
    // moment.
    const TidewickTokens tokens = TidewickTokens::of(this);
    switch (_tone) {
    case Tone::Danger:
        return tokens.danger;
    case Tone::Secondary:
        return tokens.textSecondary;
    case Tone::Accent:
        break;
    }
    return tokens.accent;
}

} // namespace tidewick::widgets
