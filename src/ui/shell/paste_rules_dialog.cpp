#include "ui/shell/paste_rules_dialog.h"

#include "features/paste_rules/paste_rules_feature.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

enum Column { EnabledColumn, MatchColumn, PatternColumn, ActionColumn, SourceColumn, ColumnCount };

QString matchLabel(PasteMatch match) {
    return match == PasteMatch::WindowClass ? u"窗口类"_s : u"程序文件名"_s;
}

} // namespace

PasteRulesDialog::PasteRulesDialog(PasteRulesFeature& rules, std::function<PasteTarget()> programInFront,
                                   QWidget* parent)
    : QDialog(parent), _rules(rules), _programInFront(std::move(programInFront)),
      _table(new QTableWidget(this)), _match(new QComboBox(this)), _pattern(new QLineEdit(this)),
      _action(new QComboBox(this)), _addButton(new QPushButton(u"添加"_s, this)),
      _removeButton(new QPushButton(u"删除所选规则"_s, this)),
      _frontButton(new QPushButton(u"添加前台程序…"_s, this)), _status(new QLabel(this)) {
    setObjectName(u"pasteRulesDialog"_s);
    setWindowTitle(u"粘贴规则"_s);
    setModal(false);
    resize(640, 460);

    auto* intro = new QLabel(u"按前台程序选择粘贴方式。未匹配任何规则的程序使用终端设置的快捷键；"
                             u"内置规则可逐条关闭。"_s,
                             this);
    intro->setWordWrap(true);

    _table->setObjectName(u"pasteRulesTable"_s);
    _table->setColumnCount(ColumnCount);
    _table->setHorizontalHeaderLabels({u"启用"_s, u"匹配"_s, u"名称"_s, u"粘贴方式"_s, u"来源"_s});
    _table->verticalHeader()->setVisible(false);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->horizontalHeader()->setSectionResizeMode(PatternColumn, QHeaderView::Stretch);

    _match->setObjectName(u"pasteRuleMatch"_s);
    _match->addItem(matchLabel(PasteMatch::WindowClass), wordOf(PasteMatch::WindowClass));
    _match->addItem(matchLabel(PasteMatch::Executable), wordOf(PasteMatch::Executable));
    _pattern->setObjectName(u"pasteRulePattern"_s);
    _pattern->setPlaceholderText(u"窗口类或程序文件名，如 XTerm、code.exe；末尾 * 匹配前缀"_s);
    _pattern->setMaxLength(256);
    _action->setObjectName(u"pasteRuleAction"_s);
    for (const PasteAction action : {PasteAction::CtrlV, PasteAction::CtrlShiftV, PasteAction::ShiftInsert,
                                     PasteAction::TypeText, PasteAction::CopyOnly})
        _action->addItem(labelOf(action), wordOf(action));
    _addButton->setObjectName(u"pasteRuleAdd"_s);
    _removeButton->setObjectName(u"pasteRuleRemove"_s);
    _status->setObjectName(u"pasteRulesStatus"_s);
    _status->setWordWrap(true);

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(_match);
    addRow->addWidget(_pattern, 1);
    addRow->addWidget(_action);
    addRow->addWidget(_addButton);
    _frontButton->setObjectName(u"pasteRuleFront"_s);
    _frontButton->setToolTip(u"点击后 3 秒内切换到目标程序，其窗口类将填入上方"_s);
    _frontButton->setVisible(bool(_programInFront));
    connect(_frontButton, &QPushButton::clicked, this, [this] {
        _frontButton->setEnabled(false);
        _status->setText(u"请在 3 秒内切换到要添加规则的程序…"_s);
        QTimer::singleShot(frontProgramDelayMs, this, &PasteRulesDialog::_takeProgramInFront);
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(_removeButton);
    bottom->addWidget(_frontButton);
    bottom->addStretch(1);
    auto* close = new QPushButton(u"关闭"_s, this);
    close->setObjectName(u"pasteRulesClose"_s);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(_table, 1);
    layout->addLayout(addRow);
    layout->addWidget(_status);
    layout->addLayout(bottom);

    connect(_addButton, &QPushButton::clicked, this, &PasteRulesDialog::_add);
    connect(_pattern, &QLineEdit::returnPressed, this, &PasteRulesDialog::_add);
    connect(_removeButton, &QPushButton::clicked, this, &PasteRulesDialog::_removeSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = _table->currentRow();
        const QList<PasteRule> all = _rules.allRules();
        _removeButton->setEnabled(row >= 0 && row < all.size() && !all.at(row).builtIn);
    });
    connect(&_rules, &PasteRulesFeature::rulesChanged, this, &PasteRulesDialog::_render);
    _render();
}

void PasteRulesDialog::_render() {
    const QList<PasteRule> all = _rules.allRules();
    _table->setRowCount(int(all.size()));
    for (int row = 0; row < all.size(); ++row) {
        const PasteRule& rule = all.at(row);
        auto* enabled = new QCheckBox(_table);
        enabled->setObjectName(u"pasteRuleEnabled_"_s + rule.key());
        enabled->setChecked(rule.enabled);
        connect(enabled, &QCheckBox::toggled, this, [this, rule](bool on) {
            if (rule.builtIn) {
                _report(_rules.setBuiltInEnabled(rule.key(), on));
            } else {
                PasteRule changed = rule;
                changed.enabled = on;
                _report(_rules.addRule(changed));
            }
        });
        _table->setCellWidget(row, EnabledColumn, enabled);
        _table->setItem(row, MatchColumn, new QTableWidgetItem(matchLabel(rule.match)));
        _table->setItem(row, PatternColumn, new QTableWidgetItem(rule.pattern));
        _table->setItem(row, ActionColumn, new QTableWidgetItem(labelOf(rule.action)));
        _table->setItem(row, SourceColumn, new QTableWidgetItem(rule.builtIn ? u"内置"_s : u"自定义"_s));
    }
    _removeButton->setEnabled(false);
}

void PasteRulesDialog::_add() {
    const QString pattern = _pattern->text().trimmed();
    if (pattern.isEmpty()) {
        _status->setText(u"请填写窗口类或程序文件名"_s);
        return;
    }
    const auto match = pasteMatchOf(_match->currentData().toString());
    const auto action = pasteActionOf(_action->currentData().toString());
    if (!match || !action)
        return;
    _pattern->clear();
    _report(_rules.addRule({*match, pattern, *action}));
}

void PasteRulesDialog::_removeSelected() {
    const int row = _table->currentRow();
    const QList<PasteRule> all = _rules.allRules();
    if (row < 0 || row >= all.size() || all.at(row).builtIn)
        return;
    _report(_rules.removeRule(all.at(row).key()));
}

void PasteRulesDialog::_takeProgramInFront() {
    _frontButton->setEnabled(true);
    const PasteTarget target = _programInFront();
    // The window class names the program best; a program's file name where no class is told.
    const bool byClass = !target.windowClass.isEmpty();
    const QString name = byClass ? target.windowClass : target.executable;
    if (name.isEmpty()) {
        _status->setText(u"无法识别前台程序"_s);
        return;
    }
    _match->setCurrentIndex(
        _match->findData(wordOf(byClass ? PasteMatch::WindowClass : PasteMatch::Executable)));
    _pattern->setText(name);
    _status->setText(u"前台程序："_s +
                     (target.windowClass.isEmpty() ? QString() : u"class="_s + target.windowClass + u" "_s) +
                     (target.executable.isEmpty() ? QString() : u"exe="_s + target.executable) +
                     u"；选择粘贴方式后点击「添加」"_s);
}

void PasteRulesDialog::_report(const QString& failure) {
    _status->setText(failure.isEmpty() ? u"已保存"_s : failure);
}

} // namespace tidewick
