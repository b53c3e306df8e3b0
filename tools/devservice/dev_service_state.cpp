// The stand-in service's state file: what it saves of its records and reads back at start.

#include "dev_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace tidewick::devservice {

void DevService::scheduleSave() {
    if (!_options.statePath.isEmpty() && !_saveTimer.isActive()) {
        _saveTimer.start();
    }
}

bool DevService::saveState() {
    _saveTimer.stop();
    if (_options.statePath.isEmpty()) {
        return true;
    }
    auto list = [](const auto& map) {
        QJsonArray out;
        for (const auto& [key, value] : map) {
            Q_UNUSED(key);
            out.append(value.toState());
        }
        return out;
    };
    QJsonArray codes;
    for (const auto& [code, record] : _pairingCodes) {
        codes.append(QJsonObject{{"code", code}, {"expires_at", record.expiresAt}, {"used", record.used}});
    }
    QJsonObject usage;
    for (const auto& [day, value] : _usage) {
        usage.insert(day.toString(Qt::ISODate), value.toState());
    }
    const QJsonObject root{
        {"version", 1},
        {"account", QJsonObject{{"plan_code", _planCode},
                                {"billing_cycle", _billingCycle},
                                {"period_start", _periodStart},
                                {"period_end", _periodEnd},
                                {"ai_chars_used", _aiCharsUsed},
                                {"phone", _accountPhone}}},
        {"next_delivery_id", _nextDeliveryId},
        {"next_inbox_id", _nextInboxId},
        {"next_feedback_id", _nextFeedbackId},
        {"terminals", list(_terminals)},
        {"pairing_codes", codes},
        {"deliveries", list(_deliveries)},
        {"inbox", list(_inbox)},
        {"feedback", list(_feedback)},
        {"releases", list(_releases)},
        {"upload_tickets", list(_tickets)},
        {"objects", list(_objects)},
        {"usage", usage},
    };
    QDir().mkpath(QFileInfo(_options.statePath).absolutePath());
    QSaveFile file(_options.statePath);
    if (!file.open(QIODevice::WriteOnly)) {
        _errorString = QStringLiteral("无法写入状态文件：%1").arg(file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        _errorString = QStringLiteral("无法写入状态文件：%1").arg(file.errorString());
        return false;
    }
    return true;
}

bool DevService::loadState() {
    QFile file(_options.statePath);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        _errorString = QStringLiteral("无法读取状态文件：%1").arg(file.errorString());
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        _errorString =
            QStringLiteral("状态文件 %1 不是有效的 JSON：%2").arg(_options.statePath, error.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonObject account = root.value(QLatin1StringView("account")).toObject();
    if (const QString plan = account.value(QLatin1StringView("plan_code")).toString(); findPlan(plan)) {
        _planCode = plan;
    }
    _billingCycle = account.value(QLatin1StringView("billing_cycle")).toString(_billingCycle);
    _periodStart = toInteger(account.value(QLatin1StringView("period_start"))).value_or(0);
    _periodEnd = toInteger(account.value(QLatin1StringView("period_end"))).value_or(0);
    _aiCharsUsed = toInteger(account.value(QLatin1StringView("ai_chars_used"))).value_or(0);
    _accountPhone = account.value(QLatin1StringView("phone")).toString(_accountPhone);
    _nextDeliveryId = toInteger(root.value(QLatin1StringView("next_delivery_id"))).value_or(1);
    _nextInboxId = toInteger(root.value(QLatin1StringView("next_inbox_id"))).value_or(1);
    _nextFeedbackId = toInteger(root.value(QLatin1StringView("next_feedback_id"))).value_or(1);
    auto each = [&root](const char* key, auto&& fn) {
        for (const QJsonValue& v : root.value(QLatin1StringView(key)).toArray()) {
            if (v.isObject()) {
                fn(v.toObject());
            }
        }
    };
    each("terminals", [this](const QJsonObject& o) {
        TerminalRecord t = TerminalRecord::fromState(o);
        if (!t.id.isEmpty()) {
            _terminals[t.id] = t;
        }
    });
    each("pairing_codes", [this](const QJsonObject& o) {
        PairingCodeRecord c{o.value(QLatin1StringView("code")).toString(),
                            toInteger(o.value(QLatin1StringView("expires_at"))).value_or(0),
                            o.value(QLatin1StringView("used")).toBool()};
        if (!c.code.isEmpty()) {
            _pairingCodes[c.code] = c;
        }
    });
    each("deliveries", [this](const QJsonObject& o) {
        DeliveryRecord d = DeliveryRecord::fromState(o);
        if (d.id > 0) {
            _deliveries[d.id] = d;
            if (d.status == QLatin1StringView("pending")) {
                _pending[d.terminalId].push_back(d.id);
            }
        }
    });
    each("inbox", [this](const QJsonObject& o) {
        InboxItem i = InboxItem::fromState(o);
        if (i.id > 0) {
            _inbox[i.id] = i;
        }
    });
    each("feedback", [this](const QJsonObject& o) {
        FeedbackRecord f = FeedbackRecord::fromState(o);
        if (f.id > 0) {
            _feedback[f.id] = f;
        }
    });
    each("releases", [this](const QJsonObject& o) {
        ReleaseRecord r = ReleaseRecord::fromState(o);
        _releases[r.app + u'/' + r.platform] = r;
    });
    each("upload_tickets", [this](const QJsonObject& o) {
        UploadTicket t = UploadTicket::fromState(o);
        if (!t.objectId.isEmpty()) {
            _tickets[t.objectId] = t;
        }
    });
    each("objects", [this](const QJsonObject& o) {
        StoredObject s = StoredObject::fromState(o);
        if (!s.id.isEmpty()) {
            _objects[s.id] = s;
        }
    });
    const QJsonObject usage = root.value(QLatin1StringView("usage")).toObject();
    for (auto it = usage.begin(); it != usage.end(); ++it) {
        const QDate day = QDate::fromString(it.key(), Qt::ISODate);
        if (day.isValid()) {
            _usage[day] = UsageDay::fromState(it.value().toObject());
        }
    }
    for (const auto& [id, d] : _deliveries) {
        _nextDeliveryId = std::max(_nextDeliveryId, id + 1);
    }
    for (const auto& [id, i] : _inbox) {
        _nextInboxId = std::max(_nextInboxId, id + 1);
    }
    for (const auto& [id, f] : _feedback) {
        _nextFeedbackId = std::max(_nextFeedbackId, id + 1);
    }
    return true;
}

} // namespace tidewick::devservice
