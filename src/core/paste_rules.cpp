#include "core/paste_rules.h"

namespace tidewick {

using namespace Qt::StringLiterals;

QString wordOf(PasteAction action) {
    switch (action) {
    case PasteAction::CtrlV:
        return u"ctrl_v"_s;
    case PasteAction::CtrlShiftV:
        return u"ctrl_shift_v"_s;
    case PasteAction::ShiftInsert:
        return u"shift_insert"_s;
    case PasteAction::TypeText:
        return u"type_text"_s;
    case PasteAction::CopyOnly:
        return u"copy_only"_s;
    }
    return {};
}

std::optional<PasteAction> pasteActionOf(QStringView word) {
    for (const PasteAction action : {PasteAction::CtrlV, PasteAction::CtrlShiftV, PasteAction::ShiftInsert,
                                     PasteAction::TypeText, PasteAction::CopyOnly}) {
        if (word == wordOf(action))
            return action;
    }
    return std::nullopt;
}

QString wordOf(PasteMatch match) {
    return match == PasteMatch::WindowClass ? u"class"_s : u"exe"_s;
}

std::optional<PasteMatch> pasteMatchOf(QStringView word) {
    if (word == u"class")
        return PasteMatch::WindowClass;
    if (word == u"exe")
        return PasteMatch::Executable;
    return std::nullopt;
}

QString labelOf(PasteAction action) {
    switch (action) {
    case PasteAction::CtrlV:
        return u"Ctrl+V"_s;
    case PasteAction::CtrlShiftV:
        return u"Ctrl+Shift+V"_s;
    case PasteAction::ShiftInsert:
        return u"Shift+Insert"_s;
    case PasteAction::TypeText:
        return u"模拟键入"_s;
    case PasteAction::CopyOnly:
        return u"仅复制"_s;
    }
    return {};
}

QString PasteRule::key() const {
    return (wordOf(match) + u':' + pattern).toLower();
}

const QList<PasteRule>& builtInPasteRules() {
    static const QList<PasteRule> rules = [] {
        QList<PasteRule> list;
        const auto add = [&](PasteMatch match, const char* pattern, PasteAction action) {
            list.append({match, QString::fromLatin1(pattern), action, true, true});
        };
        // xterm and rxvt paste the PRIMARY selection on Shift+Insert (Ctrl+V and Ctrl+Shift+V insert a
        // control character): the text is put there as well.
        add(PasteMatch::WindowClass, "XTerm", PasteAction::ShiftInsert);
        add(PasteMatch::WindowClass, "UXTerm", PasteAction::ShiftInsert);
        add(PasteMatch::WindowClass, "URxvt", PasteAction::ShiftInsert);
        // Terminals that paste on Ctrl+Shift+V only (Ctrl+V is a literal ^V there).
        for (const char* terminal : {"Gnome-terminal",
                                     "Mate-terminal",
                                     "Xfce4-terminal",
                                     "Lxterminal",
                                     "Sakura",
                                     "Tilix",
                                     "Terminator",
                                     "Guake",
                                     "Tilda",
                                     "Terminology",
                                     "konsole",
                                     "Alacritty",
                                     "kitty",
                                     "foot",
                                     "footclient",
                                     "org.wezfurlong.wezterm",
                                     "st-256color",
                                     "Qterminal",
                                     "Deepin-terminal",
                                     "Kgx",
                                     "org.gnome.Console",
                                     "Ptyxis"})
            add(PasteMatch::WindowClass, terminal, PasteAction::CtrlShiftV);
        add(PasteMatch::Executable, "gnome-terminal-server", PasteAction::CtrlShiftV);
        // Windows: the classic edit boxes, Word (Ctrl+Shift+V pastes formatting only) and VS Code (where
        // it opens a preview) paste on Ctrl+V only; mintty on Shift+Insert.
        add(PasteMatch::WindowClass, "Edit", PasteAction::CtrlV);
        add(PasteMatch::WindowClass, "RichEdit*", PasteAction::CtrlV);
        add(PasteMatch::WindowClass, "RICHEDIT50W", PasteAction::CtrlV);
        add(PasteMatch::Executable, "winword", PasteAction::CtrlV);
        add(PasteMatch::Executable, "code", PasteAction::CtrlV);
        add(PasteMatch::Executable, "notepad", PasteAction::CtrlV);
        add(PasteMatch::WindowClass, "mintty", PasteAction::ShiftInsert);
        add(PasteMatch::Executable, "mintty", PasteAction::ShiftInsert);
        return list;
    }();
    return rules;
}

namespace {

QString withoutExe(const QString& name) {
    return name.endsWith(u".exe"_s, Qt::CaseInsensitive) ? name.chopped(4) : name;
}

bool matches(const QString& pattern, const QString& name) {
    if (name.isEmpty() || pattern.isEmpty())
        return false;
    if (pattern.endsWith(u'*'))
        return name.startsWith(pattern.chopped(1), Qt::CaseInsensitive);
    return name.compare(pattern, Qt::CaseInsensitive) == 0;
}

} // namespace

PasteChoice choosePaste(const QList<PasteRule>& rules, const PasteTarget& target,
                        const QString& pasteShortcut) {
    for (const PasteRule& rule : rules) {
        if (!rule.enabled)
            continue;
        QString matched;
        if (rule.match == PasteMatch::WindowClass) {
            for (const QString& name : {target.windowClass, target.windowClass2}) {
                if (matches(rule.pattern, name)) {
                    matched = name;
                    break;
                }
            }
        } else if (matches(withoutExe(rule.pattern), withoutExe(target.executable))) {
            matched = target.executable;
        }
        if (matched.isEmpty())
            continue;
        const QString where = (rule.match == PasteMatch::WindowClass ? u"class="_s : u"exe="_s) + matched;
        const QString verb = rule.action == PasteAction::TypeText   ? u"改为模拟键入"_s
                             : rule.action == PasteAction::CopyOnly ? u"仅复制到剪贴板"_s
                                                                    : u"使用 "_s + labelOf(rule.action);
        return {rule.action, u"按规则 "_s + where + (rule.builtIn ? u"（内置）"_s : u" "_s) + verb, true};
    }
    const PasteAction configured =
        pasteShortcut == u"ctrl_v"_s ? PasteAction::CtrlV : PasteAction::CtrlShiftV;
    return {configured, u"按终端设置使用 "_s + labelOf(configured), false};
}

} // namespace tidewick
