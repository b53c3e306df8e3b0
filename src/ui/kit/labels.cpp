#include "ui/kit/labels.h"

#include "ui/theme/tidewick_theme.h"

#include <cmath>

namespace tidewick::ui {

QFont paneFont(double px, int weight) {
    QFont font(tidewickFontFamily());
    if (std::abs(px - std::round(px)) < 0.01) {
        font.setPixelSize(static_cast<int>(std::round(px)));
    } else {
        // Pixel sizes are whole numbers; a fractional size goes through points (96 dpi logical).
        font.setPointSizeF(px * 72.0 / 96.0);
    }
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont paneFont(FontSize size, int weight) {
    return paneFont(fontPx(size), weight);
}

namespace {

QString sizeCss(double px) {
    if (std::abs(px - std::round(px)) < 0.01) {
        return QStringLiteral("%1px").arg(static_cast<int>(std::round(px)));
    }
    return QStringLiteral("%1pt").arg(px * 72.0 / 96.0);
}

} // namespace

int WrapLabel::heightForWidth(int width) const {
    if (width != _width || text() != _text || font() != _font || contentsMargins() != _margins) {
        _width = width;
        _text = text();
        _font = font();
        _margins = contentsMargins();
        _height = QLabel::heightForWidth(width);
    }
    return _height;
}

QLabel* paneLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new WrapLabel(parent);
    // Texts of the service and the phone are never markup; a label of our own that wants rich text
    // says so.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (const QString role = textToneRole(style.tone); !role.isEmpty()) {
        label->setProperty("twRole", role);
    }
    label->setStyleSheet(QStringLiteral("font-size: %1; font-weight: %2;")
                             .arg(sizeCss(fontPx(style.size)))
                             .arg(static_cast<int>(style.weight)));
    return label;
}

QLabel* paneLabel(const QString& text, TextStyle style, const ToneColor& color, QWidget* parent) {
    auto* label = new WrapLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("font-size: %1; font-weight: %2; color: %3;")
                             .arg(sizeCss(fontPx(style.size)))
                             .arg(static_cast<int>(style.weight))
                             .arg(cssColor(color.resolve(parent))));
    return label;
}

} // namespace tidewick::ui
