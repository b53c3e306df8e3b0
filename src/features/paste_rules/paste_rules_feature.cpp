#include "features/paste_rules/paste_rules_feature.h"

#include "core/owner_only.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// A rules file larger than this is not a rules file.
constexpr qint64 maxRulesFileBytes = 1 << 20;

} // namespace

PasteRulesFeature::PasteRulesFeature(QString path, QObject* parent)
    : QObject(parent), _path(std::move(path)) {}

void PasteRulesFeature::load() {
    _loadProblems.clear();
    _userRules.clear();
    _disabledBuiltIns.clear();
    if (_path.isEmpty() || !QFileInfo::exists(_path))
        return;
    QFile file(_path);
    if (QFileInfo(_path).size() > maxRulesFileBytes) {
        _loadProblems.append(u"粘贴规则文件过大，已忽略"_s);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        _loadProblems.append(u"无法读取粘贴规则文件："_s + file.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        _loadProblems.append(u"粘贴规则文件不是有效的 JSON，已忽略"_s);
        return;
    }
    const QJsonObject root = document.object();
    const QJsonArray rules = root.value(u"rules"_s).toArray();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonObject entry = rules.at(i).toObject();
        const auto match = pasteMatchOf(entry.value(u"match"_s).toString());
        const auto action = pasteActionOf(entry.value(u"action"_s).toString());
        const QString pattern = entry.value(u"pattern"_s).toString().trimmed();
        if (!match || !action || pattern.isEmpty() || pattern.size() > 256) {
            _loadProblems.append(u"粘贴规则第 %1 条无法识别，已忽略"_s.arg(i + 1));
            continue;
        }
        PasteRule rule{*match, pattern, *action, false, entry.value(u"enabled"_s).toBool(true)};
        // A later rule of the same program takes the place of an earlier one.
        _userRules.removeIf([&](const PasteRule& r) { return r.key() == rule.key(); });
        _userRules.append(rule);
    }
    for (const QJsonValue& key : root.value(u"disabled_builtin"_s).toArray()) {
        if (key.isString())
            _disabledBuiltIns.insert(key.toString().toLower());
    }
}

QList<PasteRule> PasteRulesFeature::effectiveRules() const {
    QList<PasteRule> rules;
    for (const PasteRule& rule : _userRules) {
        if (rule.enabled)
            rules.append(rule);
    }
    for (const PasteRule& rule : builtInPasteRules()) {
        if (!_disabledBuiltIns.contains(rule.key()))
            rules.append(rule);
    }
    return rules;
}

QList<PasteRule> PasteRulesFeature::allRules() const {
    QList<PasteRule> rules = _userRules;
    for (PasteRule rule : builtInPasteRules()) {
        rule.enabled = !_disabledBuiltIns.contains(rule.key());
        rules.append(rule);
    }
    return rules;
}

QString PasteRulesFeature::addRule(PasteRule rule) {
    rule.builtIn = false;
    rule.pattern = rule.pattern.trimmed();
    _userRules.removeIf([&](const PasteRule& r) { return r.key() == rule.key(); });
    _userRules.prepend(rule);
    Q_EMIT rulesChanged();
    return _save();
}

QString PasteRulesFeature::removeRule(const QString& key) {
    _userRules.removeIf([&](const PasteRule& r) { return r.key() == key.toLower(); });
    Q_EMIT rulesChanged();
    return _save();
}

QString PasteRulesFeature::setBuiltInEnabled(const QString& key, bool enabled) {
    if (enabled)
        _disabledBuiltIns.remove(key.toLower());
    else
        _disabledBuiltIns.insert(key.toLower());
    Q_EMIT rulesChanged();
    return _save();
}

QString PasteRulesFeature::_save() {
    if (_path.isEmpty())
        return {};
    QJsonArray rules;
    for (const PasteRule& rule : _userRules) {
        rules.append(QJsonObject{{u"match"_s, wordOf(rule.match)},
                                 {u"pattern"_s, rule.pattern},
                                 {u"action"_s, wordOf(rule.action)},
                                 {u"enabled"_s, rule.enabled}});
    }
    QStringList disabled(_disabledBuiltIns.cbegin(), _disabledBuiltIns.cend());
    disabled.sort();
    const QJsonObject root{{u"version"_s, 1},
                           {u"rules"_s, rules},
                           {u"disabled_builtin"_s, QJsonArray::fromStringList(disabled)}};
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return u"无法保存粘贴规则："_s + file.errorString();
    // (The state folder itself is its owner's alone; the file is made owner-only once in place.)
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return u"无法保存粘贴规则："_s + file.errorString();
    if (const QString denied = restrictFileToOwner(_path); !denied.isEmpty())
        return u"粘贴规则已保存，但无法设为仅当前用户可访问："_s + denied;
    return {};
}

} // namespace tidewick
