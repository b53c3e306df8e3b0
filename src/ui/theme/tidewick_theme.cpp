/*
 * Derives a whole look from one set of colour tokens and installs it on the application or on a
 * widget subtree. A mode resolves to a brightness, the brightness picks the tokens, and the
 * palette and the style sheet are both built from those tokens. Applying a theme also stores the
 * tokens as a dynamic property, which TidewickTokens::of finds again by walking up the parents, so
 * custom painting matches the styled widgets. The one piece of lasting theme state is the
 * platform's original brightness. It has to be recorded before the first application-wide palette
 * change, because systemBrightness falls back on it later.
 */
#include "ui/theme/tidewick_theme.h"

#include "ui/kit/controls.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

#ifdef Q_OS_WIN
#include "platform/windows/title_bar_theme_win.h"
#endif

#include <iterator>
#include <optional>

namespace tidewick {

namespace {

// Both applyTidewickTheme overloads write the tokens under this key and TidewickTokens::of reads
// them back, so all three must use the same name.
constexpr const char* kTokensProperty = "_tidewickTokens";

// The platform's window colour was dark before our palette replaced it.
std::optional<bool> gPlatformWasDark;

// Takes the alpha from the top byte, so each literal needs its leading FF: 0x002563EB would be a
// fully transparent blue.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// Mixes each channel, alpha included, as a float to avoid rounding to 8 bits at every step. Red
// going from 244 to 15 at t = 0.5 lands on 129.5 / 255. t is not clamped, so callers keep it
// within 0..1.
QColor blend(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// The members of TidewickTones in the order of ThemeTone.
constexpr QColor TidewickTones::*kToneMembers[] = {
    &TidewickTones::onAccent,
    &TidewickTones::success,
    &TidewickTones::warning,
    &TidewickTones::info,
    &TidewickTones::alert,
    &TidewickTones::positive,
    &TidewickTones::highlight,
    &TidewickTones::blue,
    &TidewickTones::emerald,
    &TidewickTones::amber,
    &TidewickTones::violet,
    &TidewickTones::pink,
    &TidewickTones::cyan,
    &TidewickTones::orange,
    &TidewickTones::purple,
    &TidewickTones::indigo,
    &TidewickTones::messageDone,
    &TidewickTones::messageCopied,
    &TidewickTones::messageProcessing,
    &TidewickTones::weChat,
};
// Catches a tone added to the enum but not to the table, or the reverse. It compares only the
// counts: two swapped entries still compile, and color() would then answer with the wrong tone.
static_assert(std::size(kToneMembers) == kThemeToneCount);

// The tones both themes share; the dark theme changes only those that need it.
TidewickTones commonTones() {
    TidewickTones t;
    t.onAccent = argb(0xFFFFFFFF);
    t.blue = argb(0xFF2563EB);
    t.emerald = argb(0xFF059669);
    t.amber = argb(0xFFD97706);
    t.violet = argb(0xFF7C3AED);
    t.pink = argb(0xFFDB2777);
    t.cyan = argb(0xFF0891B2);
    t.orange = argb(0xFFEA580C);
    t.purple = argb(0xFF9333EA);
    t.indigo = argb(0xFF6366F1);
    // The state tones below copy hues, so those hues must be assigned first. They are copies, not
    // links: a theme that later changes violet would leave highlight as it was.
    t.success = t.emerald;
    t.warning = t.amber;
    t.info = t.cyan;
    t.alert = argb(0xFFDC2626);
    t.positive = argb(0xFF16A34A);
    t.highlight = t.violet;
    t.messageDone = argb(0xFF388E3C);
    t.messageCopied = argb(0xFF1976D2);
    t.messageProcessing = argb(0xFFF57C00);
    t.weChat = argb(0xFF07A35A);
    return t;
}

QPalette buildPalette(const TidewickTokens& t) {
    QPalette p;
    const QColor onAccent = t.tones.onAccent;
    // Active and Inactive get identical colours, so a window keeps its look when it loses the
    // focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, t.textPrimary);
        p.setColor(group, QPalette::Base, t.surface);
        p.setColor(group, QPalette::AlternateBase, t.background);
        p.setColor(group, QPalette::Text, t.textPrimary);
        p.setColor(group, QPalette::Button, t.surface);
        p.setColor(group, QPalette::ButtonText, t.textPrimary);
        p.setColor(group, QPalette::BrightText, t.danger);
        p.setColor(group, QPalette::Highlight, t.accent);
        p.setColor(group, QPalette::HighlightedText, onAccent);
        p.setColor(group, QPalette::Link, t.accent);
        p.setColor(group, QPalette::LinkVisited, t.accent);
        p.setColor(group, QPalette::PlaceholderText, withOpacity(t.textSecondary, 0.85));
        p.setColor(group, QPalette::ToolTipBase, t.surface);
        p.setColor(group, QPalette::ToolTipText, t.textPrimary);
        // The bevel roles are reduced to the surface and border colours, so a style that draws
        // edges from them stays within the theme.
        p.setColor(group, QPalette::Light, t.surface);
        p.setColor(group, QPalette::Midlight, t.border);
        p.setColor(group, QPalette::Mid, t.border);
        p.setColor(group, QPalette::Dark, t.border);
        p.setColor(group, QPalette::Shadow, t.border);
    }
    // The same 0.6 factor as %DISABLED% in the style sheet, so disabled text painted from the
    // palette matches disabled text coloured by the sheet. An opaque colour ends up with alpha 153
    // of 255.
    const QColor disabledText = withOpacity(t.textSecondary, 0.6);
    p.setColor(QPalette::Disabled, QPalette::Window, t.background);
    p.setColor(QPalette::Disabled, QPalette::Base, t.background);
    p.setColor(QPalette::Disabled, QPalette::Button, t.background);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, t.border);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, t.textSecondary);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabledText);
    return p;
}

// The generated style sheet. Sizes are in pixels: 14 px stands for the 13.6 px labels and 18 px for
// the 18.4 px titles, since style sheets take whole pixel sizes.
QString buildStyleSheet(const TidewickTokens& t) {
    // A template whose %NAME% marks are filled in below. Focus rules thicken the border and take
    // the same amount off the padding, so the content does not shift: a line edit has 1 + 6 px
    // vertically at rest and 2 + 5 px with focus, an icon button 0 + 4 px and then 2 + 2 px.
    // Change both numbers together. Among equally specific rules the later one wins, which is why
    // the focus rules follow %BUTTONS%.
    QString css = QStringLiteral(R"(
QWidget { color: %TEXT%; }
QWidget[twRole="page"], QMainWindow, QDialog { background: %BG%; }
QLabel { background: transparent; }
QLabel[twRole="secondary"] { color: %TEXT2%; font-size: 13px; }
QLabel[twRole="title"] { font-size: 15px; font-weight: 600; }
QLabel[twRole="heading"] { font-size: 18px; font-weight: 700; }
QLabel[twRole="danger"] { color: %DANGER%; }
QLabel[twRole="accent"] { color: %ACCENT%; }
QLabel:disabled { color: %DISABLED%; }
QFrame[twRole="card"] { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: %RCARD%px; }
QFrame[twRole="panel"] { background: %SURFACE%; border: none; border-radius: %RCARD%px; }
QFrame[twRole="divider"] { background: %BORDER%; border: none; min-height: 1px; max-height: 1px; }
QFrame[twRole="banner-error"] { background: %DANGER10%; border: 1px solid %DANGER40%; border-radius: %RCONTROL%px; }
QFrame[twRole="card"] QLabel, QFrame[twRole="panel"] QLabel, QFrame[twRole="banner-error"] QLabel { border: none; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox {
  background: transparent; border: 1px solid %BORDER%; border-radius: %RINPUT%px; padding: 6px 8px;
  selection-background-color: %ACCENT%; selection-color: %ONACCENT%;
}
QPlainTextEdit, QTextEdit { padding: 4px 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus {
  border: 2px solid %ACCENT%; padding: 5px 7px;
}
QPlainTextEdit:focus, QTextEdit:focus { padding: 3px 5px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: %DISABLED%; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView {
  background: %SURFACE%; border: 1px solid %BORDER%; selection-background-color: %ACCENT15%;
  selection-color: %TEXT%; outline: none;
}

QPushButton, QToolButton[twButton] {
  background: transparent; color: %TEXT%; border: 1px solid %BORDER%; border-radius: %RCONTROL%px;
  padding: 8px 16px; min-height: 20px; font-size: 14px; font-weight: 600;
}
QPushButton:hover, QToolButton[twButton]:hover { background: %TEXT6%; }
QPushButton:pressed, QToolButton[twButton]:pressed { background: %TEXT12%; }
QPushButton:disabled, QToolButton[twButton]:disabled { color: %DISABLED%; border-color: %BORDER60%; background: transparent; }
QPushButton[twButton="filled"] { background: %ACCENT%; color: %ONACCENT%; border: 1px solid %ACCENT%; }
QPushButton[twButton="filled"]:hover { background: %ACCENTHOVER%; }
QPushButton[twButton="filled"]:disabled { background: %BORDER%; border-color: %BORDER%; color: %DISABLED%; }
QPushButton[twButton="text"], QToolButton[twButton="text"] {
  background: transparent; color: %ACCENT%; border: none; min-width: 64px; min-height: 36px;
  padding: 0px 8px;
}
QPushButton[twButton="text"]:hover, QToolButton[twButton="text"]:hover { background: %ACCENT10%; }
QPushButton[twButton="text"]:disabled, QToolButton[twButton="text"]:disabled { color: %DISABLED%; background: transparent; }
QToolButton[twButton="icon"] { border: none; padding: 4px; border-radius: %RINPUT%px; min-height: 0px; }
QToolButton[twButton="icon"]:hover { background: %TEXT6%; }
QToolButton[twButton="nav"], QPushButton[twButton="nav"] {
  border: none; border-radius: %RPILL%px; padding: 6px 14px; font-weight: 500; color: %TEXT2%;
}
QToolButton[twButton="nav"]:checked, QPushButton[twButton="nav"]:checked {
  background: %ACCENT15%; color: %ACCENT%; font-weight: 600;
}
%BUTTONS%
QPushButton:focus, QToolButton[twButton]:focus { outline: none; border: 2px solid %ACCENT%; padding: 7px 15px; }
QPushButton[twButton="text"]:focus, QToolButton[twButton="text"]:focus { border: 2px solid %ACCENT%; padding: 0px 6px; }
QToolButton[twButton="icon"]:focus { border: 2px solid %ACCENT%; padding: 2px; }
QToolButton[twButton="nav"]:focus, QPushButton[twButton="nav"]:focus { border: 2px solid %ACCENT%; padding: 4px 12px; }
QPushButton[twButton="compactOutlined"]:focus, QToolButton[twButton="compactOutlined"]:focus { border: 2px solid %ACCENT%; padding: 7px 11px; }
QPushButton[twButton="filled"]:focus { border: 2px solid %FOCUSONACCENT%; }
QPushButton[twButton="primaryFilled"]:focus, QToolButton[twButton="primaryFilled"]:focus { border: 2px solid %FOCUSONACCENT%; padding: 7px 17px; }
QLabel[twFocusable="true"] { border: 2px solid transparent; border-radius: %RINPUT%px; }
QLabel[twFocusable="true"]:focus { border: 2px solid %ACCENT%; border-radius: %RINPUT%px; }

QCheckBox, QRadioButton { background: transparent; spacing: 8px; }
QToolTip { background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; padding: 4px 6px; }
QMenu { background: %SURFACE%; border: 1px solid %BORDER%; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 6px; }
QMenu::item:selected { background: %ACCENT15%; color: %TEXT%; }
QMenu::separator { height: 1px; background: %BORDER%; margin: 4px 6px; }
QTabBar::tab { background: transparent; color: %TEXT2%; padding: 8px 14px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %ACCENT%; border-bottom: 2px solid %ACCENT%; }
QTabWidget::pane { border: none; }
QProgressBar { background: %BORDER%; border: none; border-radius: 3px; max-height: 6px; text-align: center; }
QProgressBar::chunk { background: %ACCENT%; border-radius: 3px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: %BORDER%; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: %TEXT2%; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QListView, QTreeView, QTableView { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: %RCONTROL%px; outline: none; }
QListView::item:selected, QTreeView::item:selected, QTableView::item:selected { background: %ACCENT15%; color: %TEXT%; }
)");
    // Lightness here is the mean of the largest and smallest channel. Both built-in accents take
    // the lighter branch: 2563EB gives (235 + 37) / 2 = 136 and 5B8CFF gives (255 + 91) / 2 = 173.
    // A deeper accent, at 128 or below, would be darkened instead.
    const QColor accentHover = t.accent.lightness() > 128 ? t.accent.lighter(110) : t.accent.darker(110);
    // %BUTTONS% comes first, so a mark inside the inserted button rules would still be filled in
    // by the entries after it. The order of the others is free: the closing percent sign keeps
    // %BORDER% from matching inside %BORDER60%.
    const std::pair<const char*, QString> values[] = {
        {"%BUTTONS%", twPrimaryFilledButtonStyle(t) + u'\n' + twCompactOutlinedButtonStyle(t)},
        {"%BG%", cssColor(t.background)},
        {"%SURFACE%", cssColor(t.surface)},
        {"%BORDER60%", cssColor(withOpacity(t.border, 0.6))},
        {"%BORDER%", cssColor(t.border)},
        {"%TEXT2%", cssColor(t.textSecondary)},
        {"%TEXT12%", cssColor(withOpacity(t.textPrimary, 0.12))},
        {"%TEXT6%", cssColor(withOpacity(t.textPrimary, 0.06))},
        {"%TEXT%", cssColor(t.textPrimary)},
        {"%DISABLED%", cssColor(withOpacity(t.textSecondary, 0.6))},
        {"%ACCENTHOVER%", cssColor(accentHover)},
        {"%ACCENT15%", cssColor(withOpacity(t.accent, 0.15))},
        {"%ACCENT10%", cssColor(withOpacity(t.accent, 0.10))},
        {"%ACCENT%", cssColor(t.accent)},
        {"%FOCUSONACCENT%", cssColor(focusRingOnAccent(t))},
        {"%DANGER10%", cssColor(withOpacity(t.danger, 0.10))},
        {"%DANGER40%", cssColor(withOpacity(t.danger, 0.40))},
        {"%DANGER%", cssColor(t.danger)},
        {"%ONACCENT%", cssColor(t.tones.onAccent)},
        {"%RINPUT%", QString::number(radius::input)},
        {"%RCONTROL%", QString::number(radius::control)},
        {"%RCARD%", QString::number(radius::card)},
        {"%RPILL%", QString::number(radius::pill)},
    };
    // Each pass replaces every occurrence of one mark. A mark used in the template without an
    // entry above stays in the text as it is and spoils its rule, so add the two together.
    for (const auto& [key, value] : values) {
        css.replace(QLatin1String(key), value);
    }
    return css;
}

} // namespace

// Has to stay in step with themeModeFromString, so that a stored mode reads back as itself. The
// switch has no default, which lets the compiler warn about a new mode that is not handled.
QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

// The match is exact and case-sensitive: "Dark", " dark" and an empty string all give System.
ThemeMode themeModeFromString(const QString& text) {
    if (text == u"light") {
        return ThemeMode::Light;
    }
    if (text == u"dark") {
        return ThemeMode::Dark;
    }
    return ThemeMode::System;
}

ThemeMode nextThemeMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return ThemeMode::Light;
    case ThemeMode::Light:
        return ThemeMode::Dark;
    case ThemeMode::Dark:
        break;
    }
    // Reached for Dark, which closes the cycle, and for a value outside the enum.
    return ThemeMode::System;
}

// Looks the tone up by position in kToneMembers: Info is 3, so entry 3 yields the info member. A
// number cast from outside the enum gives an invalid QColor instead of a read past the table.
QColor TidewickTones::color(ThemeTone tone) const {
    const int index = static_cast<int>(tone);
    return index >= 0 && index < kThemeToneCount ? this->*kToneMembers[index] : QColor();
}

TidewickTones TidewickTones::light() {
    return commonTones();
}

TidewickTones TidewickTones::dark() {
    TidewickTones t = commonTones();
    // Only highlight is overridden. The violet hue it was copied from keeps the shared value in
    // both themes.
    t.highlight = argb(0xFFC084FC);
    return t;
}

TidewickTones TidewickTones::lerp(const TidewickTones& a, const TidewickTones& b, double t) {
    TidewickTones mixed;
    // Walks the same table as color(), so a tone listed there is blended without further code. A
    // member left out of the table would come back as an invalid colour.
    for (const auto member : kToneMembers) {
        mixed.*member = blend(a.*member, b.*member, t);
    }
    return mixed;
}

TidewickTokens TidewickTokens::light() {
    // The values are matched to members by position: background, surface, border, primary text,
    // secondary text, accent, danger, tones. The first seven share one type, so reordering the
    // members in the class would swap colours here, in dark() and in lerp() without a compile
    // error.
    return {argb(0xFFF4F5F7), argb(0xFFFFFFFF), argb(0xFFD9DEE8), argb(0xFF1A1F29),
            argb(0xFF5C6578), argb(0xFF2563EB), argb(0xFFB91C1C), TidewickTones::light()};
}

TidewickTokens TidewickTokens::dark() {
    return {argb(0xFF0F1115), argb(0xFF181C24), argb(0xFF2A3140), argb(0xFFE8EAEF),
            argb(0xFF9AA3B5), argb(0xFF5B8CFF), argb(0xFFF07178), TidewickTones::dark()};
}

TidewickTokens TidewickTokens::forBrightness(ThemeBrightness brightness) {
    return brightness == ThemeBrightness::Dark ? dark() : light();
}

TidewickTokens TidewickTokens::lerp(const TidewickTokens& a, const TidewickTokens& b, double t) {
    return {blend(a.background, b.background, t),
            blend(a.surface, b.surface, t),
            blend(a.border, b.border, t),
            blend(a.textPrimary, b.textPrimary, t),
            blend(a.textSecondary, b.textSecondary, t),
            blend(a.accent, b.accent, t),
            blend(a.danger, b.danger, t),
            TidewickTones::lerp(a.tones, b.tones, t)};
}

// Starts with the widget itself, so a root themed on its own overrides the application for its
// whole subtree. parentWidget() also leads from a dialog to its owner, so a dialog without its own
// theme follows the window it belongs to. A null widget goes straight to the application's tokens.
// The tokens are returned by value, so a caller that keeps them does not see a later theme.
TidewickTokens TidewickTokens::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kTokensProperty);
        if (v.isValid()) {
            return v.value<TidewickTokens>();
        }
    }
    // qApp is null before the application object exists and after it is gone; such calls end at
    // the light tokens.
    if (qApp) {
        const QVariant v = qApp->property(kTokensProperty);
        if (v.isValid()) {
            return v.value<TidewickTokens>();
        }
    }
    // One flag for the whole process, so a repeated paint without a theme does not flood the log.
    static bool warned = false;
    if (!warned) {
        warned = true;
        qWarning("TidewickTokens::of: no theme applied; using the light tokens");
    }
    return light();
}

// Scales the alpha the colour already has rather than setting it: 0.6 on a colour at 0.5 gives
// 0.3.
QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return c;
}

QColor focusRingOnAccent(const TidewickTokens& t) {
    return t.textPrimary;
}

QPen focusRingPen(const TidewickTokens& t) {
    return QPen(t.accent, kFocusRingWidth);
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Body leaves the switch and shares the final 14 with values outside the enum, so an unknown size
// still gives readable text. That 14 equals the default of tidewickFont.
double fontPx(FontSize size) {
    switch (size) {
    case FontSize::Caption:
        return 12;
    case FontSize::Footnote:
        return 12.5;
    case FontSize::Small:
        return 13;
    case FontSize::Label:
        return 13.5;
    case FontSize::Body:
        break;
    case FontSize::Lead:
        return 14.5;
    case FontSize::Subtitle:
        return 15;
    case FontSize::Title:
        return 16;
    case FontSize::Headline:
        return 17;
    case FontSize::Heading:
        return 18;
    case FontSize::Display:
        return 20;
    }
    return 14;
}

// The names must match the QLabel[twRole=...] selectors in buildStyleSheet. The empty role matches
// none of them, so such a label takes the primary text colour from the general QWidget rule.
QString textToneRole(TextTone tone) {
    switch (tone) {
    case TextTone::Secondary:
        return QStringLiteral("secondary");
    case TextTone::Danger:
        return QStringLiteral("danger");
    case TextTone::Accent:
        return QStringLiteral("accent");
    case TextTone::Primary:
        break;
    }
    return QString();
}

// The tokens come first because the palette and the sheet are both derived from them. Nothing
// changes on screen until the result is passed to applyTidewickTheme.
TidewickTheme buildTidewickTheme(ThemeBrightness brightness) {
    TidewickTheme theme;
    theme.brightness = brightness;
    theme.tokens = TidewickTokens::forBrightness(brightness);
    theme.palette = buildPalette(theme.tokens);
    theme.styleSheet = buildStyleSheet(theme.tokens);
    return theme;
}

void applyTidewickTheme(QApplication* app, const TidewickTheme& theme) {
    // Must run before setPalette below, and only the first call may record. Later calls would
    // measure our own colours: the light background F4F5F7 has a lightness of 245 and would report
    // a light platform even on a dark desktop.
    if (!gPlatformWasDark) {
        gPlatformWasDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
    // The style is replaced only when the current one does not report itself as Fusion. setStyle
    // takes ownership of the new object, so it is not deleted here.
    if (app->style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0) {
        app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    app->setFont(tidewickFont());
    // Stored before the palette and the style sheet, since setting those sends change events.
    // Widgets that answer them by reading TidewickTokens::of, as CopyButton does, would otherwise
    // pick up the previous theme's colours.
    app->setProperty(kTokensProperty, QVariant::fromValue(theme.tokens));
    app->setPalette(theme.palette);
    app->setStyleSheet(theme.styleSheet);
}

// Keeps the same order as the application-wide overload, tokens first, but leaves the recorded
// platform brightness and the widget style alone.
void applyTidewickTheme(QWidget* root, const TidewickTheme& theme) {
    root->setProperty(kTokensProperty, QVariant::fromValue(theme.tokens));
    root->setPalette(theme.palette);
    // A plain QWidget paints no background of its own as a child, so without this the parent's
    // colours could show through.
    root->setAutoFillBackground(true);
    // A style sheet on the subtree takes the font out of the parent's hands, so it names the font
    // itself here (the application-wide theme sets the application font instead).
    root->setStyleSheet(
        QStringLiteral("QWidget { font-family: \"%1\"; font-size: 14px; }\n").arg(tidewickFontFamily()) +
        theme.styleSheet);
}

ThemeBrightness systemBrightness() {
#ifdef Q_OS_WIN
    // An empty answer means the preference could not be had, and the palette check below decides
    // instead.
    if (const auto light = windowsAppsUseLightTheme()) {
        return *light ? ThemeBrightness::Light : ThemeBrightness::Dark;
    }
#endif
    // Once an application-wide theme has been applied, the recorded value counts, since the
    // current palette is then ours. Before that, the palette still belongs to the platform and is
    // measured directly. Below 128 counts as dark.
    const bool dark =
        gPlatformWasDark.value_or(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
    return dark ? ThemeBrightness::Dark : ThemeBrightness::Light;
}

// A fixed mode never consults the desktop. System asks again on each call and nothing is cached
// here, so call this again to follow a changed preference.
ThemeBrightness brightnessFor(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return ThemeBrightness::Light;
    case ThemeMode::Dark:
        return ThemeBrightness::Dark;
    case ThemeMode::System:
        break;
    }
    return systemBrightness();
}

QStringList tidewickFontFamilies() {
    // Simplified Chinese faces first (without one the fallback picks Japanese glyph variants).
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC")};
}

QFont tidewickFont(int pixelSize) {
    // Named, not looked up: asking the font database for its families costs a scan of every
    // installed font at start-up; the font engine resolves the list itself when it first draws.
    QFont font;
    font.setFamilies(tidewickFontFamilies());
    // Pixels rather than points, to agree with the px sizes in the style sheet whatever the
    // screen's DPI. Qt rejects a size of zero or less.
    font.setPixelSize(pixelSize);
    return font;
}

// Needs a non-empty family list. applyTidewickTheme puts this single name into the sheet of a
// themed subtree, so the first entry of the list decides the font there.
QString tidewickFontFamily() {
    return tidewickFontFamilies().constFirst();
}

} // namespace tidewick
