#pragma once

// Which paste chord reaches which program. The service gives one chord per terminal, but programs
// disagree: terminals take Ctrl+V as a control character, classic edit boxes ignore Ctrl+Shift+V, xterm
// pastes the PRIMARY selection with Shift+Insert. A rule names a program (by window class or executable
// name) and what a delivery does there; the built-in table holds the programs known to need it, the
// user adds rules of their own (features/paste_rules), and every other program gets the configured
// chord.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tidewick {

enum class PasteAction { CtrlV, CtrlShiftV, ShiftInsert, TypeText, CopyOnly };
enum class PasteMatch { WindowClass, Executable };

// The words of the rules file ("ctrl_v", "ctrl_shift_v", "shift_insert", "type_text", "copy_only";
// "class", "exe").
QString wordOf(PasteAction action);
std::optional<PasteAction> pasteActionOf(QStringView word);
QString wordOf(PasteMatch match);
std::optional<PasteMatch> pasteMatchOf(QStringView word);
// As the user reads it: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert", "模拟键入", "仅复制".
QString labelOf(PasteAction action);

struct PasteRule {
    PasteMatch match = PasteMatch::WindowClass;
    // Compared without regard to case; an executable's ".exe" is left out on both sides. A trailing "*"
    // matches every name that begins with what stands before it.
    QString pattern;
    PasteAction action = PasteAction::CtrlV;
    bool builtIn = false;
    bool enabled = true;

    // "class:<pattern>" or "exe:<pattern>", lower-case: what names a built-in rule in the rules file.
    QString key() const;
    bool operator==(const PasteRule&) const = default;
};

// The programs whose windows need another chord than either configured one may be, or typing.
const QList<PasteRule>& builtInPasteRules();

// What a delivery knows of the program in front. Any field may be empty.
struct PasteTarget {
    QString windowClass;  // X11: WM_CLASS of the focus window's top level; Windows: the focused control's
    QString windowClass2; // a second class to match (Windows: the foreground window's; X11: the instance)
    QString executable;   // the program's file name, without folders
};

struct PasteChoice {
    PasteAction action = PasteAction::CtrlShiftV;
    // For the run log: "按规则 class=XTerm 使用 Shift+Insert" or "按终端设置使用 Ctrl+V".
    QString note;
    bool byRule = false;
};

// The action for the target: the first enabled rule of `rules` that matches it, else the configured
// chord ("ctrl_v" is Ctrl+V, anything else Ctrl+Shift+V). With typing, the configured chord is not
// used: callers that type ask only when they paste.
PasteChoice choosePaste(const QList<PasteRule>& rules, const PasteTarget& target,
                        const QString& pasteShortcut);

} // namespace tidewick
