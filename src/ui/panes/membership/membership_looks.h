#pragma once

// The highlight colour and small builders shared by the membership pane's cards.

#include "ui/kit/cards.h"
#include "ui/kit/labels.h"
#include "ui/panes/membership/feature_row.h"
#include "ui/theme/tidewick_theme.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace tidewick::panes::membership_looks {

using namespace Qt::StringLiterals;

constexpr qint64 kGiB = 1073741824LL;

inline QColor highlightFor(const QWidget* widget) {
    return TidewickTokens::of(widget).tones.highlight;
}

inline QString supportText(bool allowed) {
    return allowed ? u"支持"_s : u"不支持"_s;
}

inline FeatureRow::Mark yesNo(bool allowed) {
    return allowed ? FeatureRow::Mark::Yes : FeatureRow::Mark::No;
}

// A card of the pane: surface, border outline, radius 12.
inline ui::TintBox* card(QWidget* parent) {
    return ui::paneCard(parent);
}

inline QLabel* secondaryLine(const QString& text, QWidget* parent) {
    auto* label = ui::paneLabel(text, text::note, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace tidewick::panes::membership_looks
