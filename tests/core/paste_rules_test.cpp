// Which chord reaches which program: the built-in table, the user's rules and their file.
#include "core/paste_rules.h"
#include "features/paste_rules/paste_rules_feature.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(PasteRules, TheFirstMatchingRuleChoosesElseTheConfiguredChord) {
    const QList<PasteRule> rules = builtInPasteRules();
    struct Case {
        const char* name;
        PasteTarget target;
        QString shortcut;
        PasteAction action;
        QString note;
    };
    const Case cases[] = {
        {"xterm",
         {u"XTerm"_s, u"xterm"_s, u"xterm"_s},
         u"ctrl_v"_s,
         PasteAction::ShiftInsert,
         u"按规则 class=XTerm（内置）使用 Shift+Insert"_s},
        {"a VTE terminal with Ctrl+V configured",
         {u"Lxterminal"_s, u"lxterminal"_s, u"lxterminal"_s},
         u"ctrl_v"_s,
         PasteAction::CtrlShiftV,
         u"按规则 class=Lxterminal（内置）使用 Ctrl+Shift+V"_s},
        {"the class matched without regard to case",
         {u"SAKURA"_s, {}, {}},
         u"ctrl_v"_s,
         PasteAction::CtrlShiftV,
         u"按规则 class=SAKURA（内置）使用 Ctrl+Shift+V"_s},
        {"a classic edit box with Ctrl+Shift+V configured",
         {u"Edit"_s, u"Notepad"_s, u"notepad.exe"_s},
         u"ctrl_shift_v"_s,
         PasteAction::CtrlV,
         u"按规则 class=Edit（内置）使用 Ctrl+V"_s},
        {"a rich edit of any version",
         {u"RichEdit20W"_s, {}, {}},
         u"ctrl_shift_v"_s,
         PasteAction::CtrlV,
         u"按规则 class=RichEdit20W（内置）使用 Ctrl+V"_s},
        {"by executable, .exe left out",
         {u"_WwG"_s, u"OpusApp"_s, u"WINWORD.EXE"_s},
         u"ctrl_shift_v"_s,
         PasteAction::CtrlV,
         u"按规则 exe=WINWORD.EXE（内置）使用 Ctrl+V"_s},
        {"mintty's window",
         {u"mintty"_s, {}, u"mintty.exe"_s},
         u"ctrl_v"_s,
         PasteAction::ShiftInsert,
         u"按规则 class=mintty（内置）使用 Shift+Insert"_s},
        {"a GTK entry: the configured chord",
         {u"Gedit"_s, u"gedit"_s, u"gedit"_s},
         u"ctrl_v"_s,
         PasteAction::CtrlV,
         u"按终端设置使用 Ctrl+V"_s},
        {"nothing known: any other word is Ctrl+Shift+V",
         {},
         u"CTRL_V"_s,
         PasteAction::CtrlShiftV,
         u"按终端设置使用 Ctrl+Shift+V"_s},
        {"a prefix is not a class",
         {u"XTermish"_s, {}, {}},
         u"ctrl_v"_s,
         PasteAction::CtrlV,
         u"按终端设置使用 Ctrl+V"_s},
    };
    for (const Case& c : cases) {
        const PasteChoice choice = choosePaste(rules, c.target, c.shortcut);
        EXPECT_EQ(choice.action, c.action) << c.name;
        EXPECT_EQ(choice.note, c.note) << c.name;
    }
}

TEST(PasteRulesFile, UserRulesComeFirstAreSavedOwnerOnlyAndSwitchBuiltInsOff) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"paste-rules.json"_s);
    const PasteTarget xterm{u"XTerm"_s, u"xterm"_s, u"xterm"_s};
    const PasteTarget emacs{u"Emacs"_s, u"emacs"_s, u"emacs"_s};
    {
        PasteRulesFeature rules(path);
        rules.load();
        EXPECT_TRUE(rules.loadProblems().isEmpty());
        EXPECT_EQ(rules.addRule({PasteMatch::WindowClass, u" Emacs "_s, PasteAction::TypeText}), QString());
        EXPECT_EQ(rules.setBuiltInEnabled(u"class:xterm"_s, false), QString());
        EXPECT_EQ(choosePaste(rules.effectiveRules(), emacs, u"ctrl_v"_s).note,
                  u"按规则 class=Emacs 改为模拟键入"_s);
        EXPECT_EQ(choosePaste(rules.effectiveRules(), xterm, u"ctrl_v"_s).action, PasteAction::CtrlV);
    }
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
#endif
    // Read again: the same rules; the dialog lists the switched-off built-in one as off.
    PasteRulesFeature again(path);
    again.load();
    EXPECT_TRUE(again.loadProblems().isEmpty());
    ASSERT_EQ(again.userRules().size(), 1);
    EXPECT_EQ(again.userRules().first().pattern, u"Emacs"_s);
    EXPECT_EQ(choosePaste(again.effectiveRules(), emacs, u"ctrl_v"_s).action, PasteAction::TypeText);
    EXPECT_EQ(choosePaste(again.effectiveRules(), xterm, u"ctrl_v"_s).action, PasteAction::CtrlV);
    const QList<PasteRule> listed = again.allRules();
    const auto xtermRule = std::find_if(listed.cbegin(), listed.cend(),
                                        [](const PasteRule& r) { return r.key() == u"class:xterm"_s; });
    ASSERT_NE(xtermRule, listed.cend());
    EXPECT_TRUE(xtermRule->builtIn);
    EXPECT_FALSE(xtermRule->enabled);
    // A user's rule for a program of the table wins over the table; removing it gives the table back.
    EXPECT_EQ(again.setBuiltInEnabled(u"class:xterm"_s, true), QString());
    EXPECT_EQ(again.addRule({PasteMatch::WindowClass, u"xterm"_s, PasteAction::CopyOnly}), QString());
    EXPECT_EQ(choosePaste(again.effectiveRules(), xterm, u"ctrl_v"_s).action, PasteAction::CopyOnly);
    EXPECT_EQ(again.removeRule(u"class:xterm"_s), QString());
    EXPECT_EQ(choosePaste(again.effectiveRules(), xterm, u"ctrl_v"_s).action, PasteAction::ShiftInsert);
}

TEST(PasteRulesFile, IsReadLenientlyAndABrokenFileIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"paste-rules.json"_s);
    writeFile(path, R"({"version": 7, "future_key": true, "rules": [
        {"match": "class", "pattern": "Emacs", "action": "type_text"},
        {"match": "title", "pattern": "x", "action": "ctrl_v"},
        {"match": "exe", "pattern": "vim", "action": "paste_twice"},
        {"match": "exe", "pattern": "   ", "action": "ctrl_v"},
        "not an object",
        {"match": "exe", "pattern": "kate", "action": "ctrl_v", "enabled": false}],
        "disabled_builtin": ["class:sakura", 5]})");
    PasteRulesFeature rules(path);
    rules.load();
    EXPECT_EQ(rules.loadProblems(),
              (QStringList{u"粘贴规则第 2 条无法识别，已忽略"_s, u"粘贴规则第 3 条无法识别，已忽略"_s,
                           u"粘贴规则第 4 条无法识别，已忽略"_s, u"粘贴规则第 5 条无法识别，已忽略"_s}));
    ASSERT_EQ(rules.userRules().size(), 2);
    EXPECT_FALSE(rules.userRules().at(1).enabled);
    EXPECT_EQ(choosePaste(rules.effectiveRules(), {u"Emacs"_s, {}, {}}, u"ctrl_v"_s).action,
              PasteAction::TypeText);
    EXPECT_EQ(choosePaste(rules.effectiveRules(), {{}, {}, u"kate"_s}, u"ctrl_shift_v"_s).action,
              PasteAction::CtrlShiftV);
    EXPECT_EQ(choosePaste(rules.effectiveRules(), {u"Sakura"_s, {}, {}}, u"ctrl_v"_s).action,
              PasteAction::CtrlV);

    const QByteArray broken = "{\"rules\": [ {\"match\"";
    writeFile(path, broken);
    PasteRulesFeature unreadable(path);
    unreadable.load();
    EXPECT_EQ(unreadable.loadProblems(), QStringList{u"粘贴规则文件不是有效的 JSON，已忽略"_s});
    EXPECT_EQ(choosePaste(unreadable.effectiveRules(), {u"XTerm"_s, {}, {}}, u"ctrl_v"_s).action,
              PasteAction::ShiftInsert);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
}
