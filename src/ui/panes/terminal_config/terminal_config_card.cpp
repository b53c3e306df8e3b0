/*
 * Shows a terminal configuration as read-only label and value rows, with a placeholder when there
 * is none. setState() is the one entry for data: it swaps refresh button and busy ring, then
 * rebuilds the rows if the configuration differs from the one held. Reloading is left to the
 * owner, which hears reloadRequested() and answers with another setState(). _rowTexts and _divider
 * are renewed along with the row widgets, so the query methods describe what is shown.
 */
#include "ui/panes/terminal_config/terminal_config_card.h"

#include "core/util/terminal_labels.h"
#include "core/util/text_preview.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/tone_color.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

namespace {

// Makes a plain-text label with bounded length. The role property is set before the label's own
// style sheet, so it is already there when style rules are matched; an empty role leaves the
// property unset.
QLabel* sized(const QString& text, int px, int weight, const QString& role, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(boundedText(text));
    if (!role.isEmpty()) {
        label->setProperty("twRole", role);
    }
    label->setStyleSheet(u"font-size: %1px; font-weight: %2;"_s.arg(px).arg(weight));
    return label;
}

QString yesNo(bool value) {
    return value ? u"是"_s : u"否"_s;
}

} // namespace

TerminalConfigCard::TerminalConfigCard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"terminalConfigCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sized(u"接收端配置"_s, 16, 700, QString(), this), 1);
    _busy = new ui::BusyRing(18, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Tracked, this);
    _busy->setObjectName(u"terminalConfigBusy"_s);
    _busy->hide();
    header->addWidget(_busy);
    _refresh = new QToolButton(this);
    _refresh->setObjectName(u"terminalConfigRefresh"_s);
    setTwButtonStyle(_refresh, TwButtonStyle::Icon);
    _refresh->setToolTip(u"刷新配置"_s);
    _refresh->setAccessibleName(u"刷新配置"_s);
    _refresh->setIconSize(QSize(18, 18));
    _refresh->setCursor(Qt::PointingHandCursor);
    connect(_refresh, &QToolButton::clicked, this, &TerminalConfigCard::reloadRequested);
    header->addWidget(_refresh);
    column->addLayout(header);

    auto* note = sized(u"以下配置在手机发送端「接收 → 终端 → 配置」中修改，桌面端仅展示当前生效值。"_s, 13,
                       400, u"secondary"_s, this);
    note->setWordWrap(true);
    column->addWidget(note);

    _notLoaded = sized(u"暂未加载配置"_s, 13, 400, u"secondary"_s, this);
    _notLoaded->setObjectName(u"terminalConfigNotLoaded"_s);
    column->addWidget(_notLoaded);

    _rows = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 2, 0, 0);
    _rowsLayout->setSpacing(8);
    column->addWidget(_rows);
    _refreshIcon();
    // The first call gets past both shortcuts in setState() because _built is still false, so the
    // placeholder, ring, button and rows all receive a defined visibility.
    setState(std::nullopt, false);
}

QString TerminalConfigCard::displayName(const TwTerminalConfig& config) {
    // Trimming makes a name of blanks count as missing: "   " gives the fallback, while " Desk "
    // gives "Desk".
    const QString name = config.displayName.trimmed();
    return name.isEmpty() ? u"未命名接收端"_s : name;
}

void TerminalConfigCard::setState(const std::optional<TwTerminalConfig>& config, bool loading) {
    // Ring and button share one place in the header, and exactly one of them is shown. Testing
    // _built lets the first call through even when loading equals the initial false.
    if (_loading != loading || !_built) {
        _loading = loading;
        _busy->setVisible(loading);
        _refresh->setVisible(!loading);
    }
    // Hidden during a load as well, so the ring alone stands for a first load. A reload with a
    // configuration present keeps its rows on screen.
    _notLoaded->setVisible(!config && !loading);
    // Keeping the existing rows for an equal configuration also keeps any text the user has
    // selected in them.
    if (_built && config == _config) {
        return;
    }
    _built = true;
    _config = config;
    _rebuildRows();
}

void TerminalConfigCard::_rebuildRows() {
    // takeAt() hands over the layout item but not its widget, which remains a child of _rows, so
    // both are deleted. The widget must be fetched before its item goes.
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            delete w;
        }
        delete item;
    }
    // The loop above has just deleted the divider; without this reset, showsDivider() would report
    // one that no longer exists.
    _divider = nullptr;
    _rowTexts.clear();
    _rows->setVisible(_config.has_value());
    if (!_config) {
        return;
    }
    const TwTerminalConfig& c = *_config;
    // Adds the widget and the text pair together, so rows() follows the order on screen. The fixed
    // name width makes all values start at the same x.
    const auto addRow = [this](const QString& label, const QString& value) {
        auto* row = new QWidget(_rows);
        row->setObjectName(u"terminalConfigRow"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        auto* name = sized(label, 13, 400, u"secondary"_s, row);
        name->setFixedWidth(108);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(name, 0, Qt::AlignTop);
        auto* shown = sized(value, 13, 600, QString(), row);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(shown, 1);
        _rowsLayout->addWidget(row);
        _rowTexts.append({label, value});
    };
    addRow(u"显示名称"_s, displayName(c));
    addRow(u"粘贴快捷键"_s, labelPasteShortcut(c.pasteShortcut));
    addRow(u"自动回车"_s, yesNo(c.autoEnter));
    addRow(u"去除首尾空格"_s, yesNo(c.trimWhitespace));
    addRow(u"大小写转换"_s, labelTextCaseMode(c.textCaseMode));
    // An enabled configuration gives seven rows, the last two below the divider; otherwise there
    // are five and no divider.
    if (c.aiOptimizeEnabled) {
        auto* divider = new QFrame(_rows);
        divider->setObjectName(u"terminalConfigDivider"_s);
        divider->setProperty("twRole", u"divider"_s);
        _rowsLayout->addWidget(divider);
        _divider = divider;
        addRow(u"AI 文字优化校正"_s, u"已启用"_s);
        addRow(u"AI 语义友好"_s, yesNo(c.aiSemanticFriendly));
    }
}

bool TerminalConfigCard::showsDivider() const {
    return _divider != nullptr;
}

bool TerminalConfigCard::showsNotLoaded() const {
    // isHidden() reads the label's own flag, so the result does not depend on whether the card or
    // its window is on screen.
    return !_notLoaded->isHidden();
}

void TerminalConfigCard::_refreshIcon() {
    _refresh->setIcon(ui::icon(ui::Icon::Refresh, TidewickTokens::of(this).textSecondary, 18));
}

void TerminalConfigCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is rendered in a theme colour and does not follow the palette by itself, so both
    // kinds of change redraw it.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _refreshIcon();
    }
}

void TerminalConfigCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens tokens = TidewickTokens::of(this);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(tokens.surface);
    // A 1-px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::card, radius::card);
}

} // namespace tidewick::panes
