// The dialog "粘贴规则…": lists the user's and the built-in rules, adds, switches off and removes
// rules, and every change reaches the rules file.
#include "features/paste_rules/paste_rules_feature.h"
#include "screenshot.h"
#include "ui/shell/paste_rules_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

// One rules object stands behind both dialogs and writes to a file in a temporary folder, so the
// test never touches real settings. The steps build on each other: the rule added first is also
// the one compared after the fresh read and the one removed at the end.
TEST(PasteRulesDialog, AddsSwitchesOffAndRemovesRulesAndSavesEachChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"paste-rules.json"_s);
    PasteRulesFeature rules(path);
    rules.load();
    PasteRulesDialog dialog(rules);
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>(u"pasteRulesTable"_s);
    ASSERT_NE(table, nullptr);
    // No file exists yet, so the table holds the built-in rules alone and row 0 is one of them.
    EXPECT_EQ(table->rowCount(), builtInPasteRules().size());
    EXPECT_EQ(table->item(0, 4)->text(), u"内置"_s);

    // A rule of the user's for a window class: typing.
    auto* match = dialog.findChild<QComboBox*>(u"pasteRuleMatch"_s);
    auto* pattern = dialog.findChild<QLineEdit*>(u"pasteRulePattern"_s);
    auto* action = dialog.findChild<QComboBox*>(u"pasteRuleAction"_s);
    auto* status = dialog.findChild<QLabel*>(u"pasteRulesStatus"_s);
    // The entries are picked by their stored data, not by their visible text, so rewording a label
    // does not break the test.
    match->setCurrentIndex(match->findData(u"class"_s));
    action->setCurrentIndex(action->findData(u"type_text"_s));
    // The pattern is still empty: the click must be refused with a message and leave the user's
    // rules untouched.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"pasteRuleAdd"_s), Qt::LeftButton);
    EXPECT_EQ(status->text(), u"请填写窗口类或程序文件名"_s);
    EXPECT_TRUE(rules.userRules().isEmpty());
    pattern->setText(u"VirtualBox Machine"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"pasteRuleAdd"_s), Qt::LeftButton);
    EXPECT_EQ(status->text(), u"已保存"_s);
    ASSERT_EQ(rules.userRules().size(), 1);
    EXPECT_EQ(rules.userRules().first(),
              (PasteRule{PasteMatch::WindowClass, u"VirtualBox Machine"_s, PasteAction::TypeText}));
    EXPECT_EQ(table->rowCount(), builtInPasteRules().size() + 1);
    // The user's rule is listed above the built-in ones, which moves the first built-in rule from
    // row 0 to row 1.
    EXPECT_EQ(table->item(0, 2)->text(), u"VirtualBox Machine"_s);
    EXPECT_EQ(table->item(0, 4)->text(), u"自定义"_s);

    // A built-in rule switched off.
    auto* xterm = dialog.findChild<QCheckBox*>(u"pasteRuleEnabled_class:xterm"_s);
    ASSERT_NE(xterm, nullptr);
    EXPECT_TRUE(xterm->isChecked());
    xterm->setChecked(false);
    // With its rule off, XTerm gets the default passed as the last argument, ctrl_v.
    EXPECT_EQ(choosePaste(rules.effectiveRules(), {u"XTerm"_s, {}, {}}, u"ctrl_v"_s).action,
              PasteAction::CtrlV);
    test::saveScreenshot(&dialog, u"paste_rules_dialog"_s);

    // What the file holds comes back in a fresh read.
    PasteRulesFeature reread(path);
    // This second object shares nothing with the first but the path, so equal rules here prove
    // that both the addition and the switching off reached the disk.
    reread.load();
    EXPECT_EQ(reread.userRules(), rules.userRules());
    EXPECT_EQ(choosePaste(reread.effectiveRules(), {u"XTerm"_s, {}, {}}, u"ctrl_v"_s).action,
              PasteAction::CtrlV);

    // The program in front, a moment after the button: its class fills the field.
    PasteRulesDialog withFront(rules, [] { return PasteTarget{u"Emacs"_s, u"emacs"_s, u"emacs"_s}; });
    auto* front = withFront.findChild<QPushButton*>(u"pasteRuleFront"_s);
    ASSERT_NE(front, nullptr);
    QTest::mouseClick(front, Qt::LeftButton);
    auto* frontPattern = withFront.findChild<QLineEdit*>(u"pasteRulePattern"_s);
    // The field is filled only after a delay. qWaitFor keeps the event loop running meanwhile, and
    // three times the delay leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frontPattern->text() == u"Emacs"_s; },
                                PasteRulesDialog::frontProgramDelayMs * 3));
    EXPECT_EQ(withFront.findChild<QComboBox*>(u"pasteRuleMatch"_s)->currentData().toString(), u"class"_s);
    // The first dialog was given no function that tells the program in front, so its button stays
    // hidden.
    EXPECT_FALSE(dialog.findChild<QPushButton*>(u"pasteRuleFront"_s)->isVisibleTo(&dialog));

    // Built-in rules cannot be removed; the user's can.
    auto* remove = dialog.findChild<QPushButton*>(u"pasteRuleRemove"_s);
    table->selectRow(1);
    EXPECT_FALSE(remove->isEnabled());
    table->selectRow(0);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(rules.userRules().isEmpty());
    // The count is back to the full built-in list although xterm is still off: switching a rule
    // off does not take its row away.
    EXPECT_EQ(table->rowCount(), builtInPasteRules().size());
}
