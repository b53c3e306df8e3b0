#pragma once

#include "core/paste_rules.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tidewick {

// The user's paste rules beside the built-in table, kept in a file of their own in the state folder
// (`paste-rules.json`, owner-only):
//
//   {"version": 1,
//    "rules": [{"match": "class", "pattern": "Emacs", "action": "type_text"}, ...],
//    "disabled_builtin": ["class:xterm", ...]}
//
// It is read leniently: an entry it cannot use is left out (and named in loadProblems()), the others
// stay; a file that is not JSON at all is left in its place untouched until the user changes a rule.
class PasteRulesFeature final : public QObject {
    Q_OBJECT
public:
    // path: the rules file ("" keeps the rules in memory only).
    explicit PasteRulesFeature(QString path, QObject* parent = nullptr);

    // Reads the file (a missing file is no problem).
    void load();
    const QStringList& loadProblems() const { return _loadProblems; }

    // What deliveries use: the user's rules, then the built-in ones the user left on.
    QList<PasteRule> effectiveRules() const;
    // What the dialog lists: the user's rules, then every built-in one (switched off ones included).
    QList<PasteRule> allRules() const;
    const QList<PasteRule>& userRules() const { return _userRules; }

    // Each change is saved at once; "" on success, else why the file could not be written (the change
    // stays in effect for this run).
    QString addRule(PasteRule rule); // replaces a rule of the user's with the same key
    QString removeRule(const QString& key);
    QString setBuiltInEnabled(const QString& key, bool enabled);

Q_SIGNALS:
    void rulesChanged();

private:
    QString _save();

    QString _path;
    QList<PasteRule> _userRules;
    QSet<QString> _disabledBuiltIns;
    QStringList _loadProblems;
};

} // namespace tidewick
