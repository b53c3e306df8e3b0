#pragma once

#include "core/paste_rules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tidewick {

class PasteRulesFeature;

// "粘贴规则": the rules that choose the chord for a program (the user's first, then the built-in ones,
// marked "内置"), each with a switch; a rule of the user's can be removed, and one added for a window
// class or a program's file name with the chord Ctrl+V, Ctrl+Shift+V, Shift+Insert, typing or copy
// only; "添加前台程序…" fills the name in from the program in front a few seconds later (time to switch
// to it). Every change is saved at once; a failed save is shown in the dialog. Not modal: it never holds
// the event loop.
class PasteRulesDialog final : public QDialog {
    Q_OBJECT
public:
    // programInFront: what the platform tells of the program in front (none: the button is hidden).
    explicit PasteRulesDialog(PasteRulesFeature& rules, std::function<PasteTarget()> programInFront = {},
                              QWidget* parent = nullptr);
    static constexpr int frontProgramDelayMs = 3000;

private:
    void _render();
    void _add();
    void _removeSelected();
    void _report(const QString& failure);
    void _takeProgramInFront();

    PasteRulesFeature& _rules;
    std::function<PasteTarget()> _programInFront;
    QTableWidget* _table;
    QComboBox* _match;
    QLineEdit* _pattern;
    QComboBox* _action;
    QPushButton* _addButton;
    QPushButton* _removeButton;
    QPushButton* _frontButton;
    QLabel* _status;
};

} // namespace tidewick
