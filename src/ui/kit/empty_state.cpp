/*
 * Lays out the placeholder of an empty list: a badge, a title and a subtitle, stacked and centred.
 * Both constructors settle on one colour and hand over to _build, which creates the widgets and
 * finishes with setTexts. Later text changes go through setTexts too, so the escaping of the
 * subtitle happens in one place. The plain subtitle is kept apart from the label, which holds
 * markup.
 */
#include "ui/kit/empty_state.h"

#include "ui/kit/badge.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tidewick::ui {

EmptyState::EmptyState(ui::Icon icon, const QString& title, const QString& subtitle, Tone tone,
                       QWidget* parent)
    : QWidget(parent) {
    // Any tone other than Danger and Secondary ends up as Accent.
    const ui::ToneColor color = tone == Tone::Danger      ? ui::ToneColor::Token::Danger
                                : tone == Tone::Secondary ? ui::ToneColor::Token::TextSecondary
                                                          : ui::ToneColor::Token::Accent;
    _build(icon, color, title, subtitle);
}

EmptyState::EmptyState(ui::Icon icon, const QString& title, const QString& subtitle,
                       const ui::ToneColor& color, QWidget* parent)
    : QWidget(parent) {
    _build(icon, color, title, subtitle);
}

// Runs once, from a constructor. The equal stretches above and below keep the group in the
// vertical middle. setTexts comes last because it writes to both labels.
void EmptyState::_build(ui::Icon icon, ui::ToneColor color, const QString& title, const QString& subtitle) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    _badge = new ui::Badge(icon, color, 64, 30, 32, 0.10, this);
    column->addWidget(_badge, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    _title = new QLabel(this);
    // Without this the label would guess the format, and a title that looks like markup would be
    // rendered as such.
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignHCenter);
    _title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    column->addWidget(_title);
    column->addSpacing(6);
    _subtitle = new QLabel(this);
    _subtitle->setObjectName(QStringLiteral("emptyStateSubtitle"));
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

// Returns the text as it was given; the label's own text would be the wrapped and escaped form.
QString EmptyState::subtitle() const {
    return _subtitleText;
}

void EmptyState::setTexts(const QString& title, const QString& subtitle) {
    _title->setText(title);
    // Escaping has to come before the line breaks are put in, or the <br> tags would be escaped
    // too: "a<b", newline, "c" becomes "a&lt;b<br>c".
    _subtitleText = subtitle;
    // Rich text only to get the 1.5 line height; the subtitle itself is escaped.
    _subtitle->setText(QStringLiteral("<div style=\"line-height:150%;font-size:13px\">%1</div>")
                           .arg(subtitle.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
}

QColor EmptyState::color() const {
    return _badge->color().resolve(this);
}

} // namespace tidewick::ui
