#pragma once

// The downlink pane's parts, found by their object names.

#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/pager.h"
#include "ui/kit/toggle_switch.h"
#include "ui/panes/downlink/downlink_pane.h"
#include "ui/panes/downlink/downlink_text_edit.h"
#include "ui/panes/downlink/downlink_tile.h"
#include "ui/panes/terminal_config/ai_settings_card.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace tidewick::test {

using namespace Qt::StringLiterals;

template <class T> T* namedPart(const QObject* owner, const QString& name) {
    return owner->findChild<T*>(name);
}

inline panes::AISettingsCard* aiCard(const panes::DownlinkPane* p) {
    return p->findChild<panes::AISettingsCard*>();
}
inline QWidget* noticeCard(const panes::DownlinkPane* p) {
    return namedPart<QWidget>(p, u"downlinkNotice"_s);
}
inline QLabel* noticeTitle(const panes::DownlinkPane* p) {
    return namedPart<QLabel>(p, u"downlinkNoticeTitle"_s);
}
// The lines under the notice title that are shown now.
inline QStringList noticeLines(const panes::DownlinkPane* p) {
    QWidget* notice = noticeCard(p);
    QStringList lines;
    for (const QString& name : {u"downlinkNoticeText"_s, u"downlinkNoticeFile"_s, u"downlinkNoticeHint"_s}) {
        QLabel* label = namedPart<QLabel>(p, name);
        if (label && label->isVisibleTo(notice)) {
            lines.append(label->text());
        }
    }
    return lines;
}
inline panes::DownlinkTextEdit* textField(const panes::DownlinkPane* p) {
    return namedPart<panes::DownlinkTextEdit>(p, u"downlinkText"_s);
}
inline QLabel* counter(const panes::DownlinkPane* p) {
    return namedPart<QLabel>(p, u"downlinkCounter"_s);
}
inline QPushButton* sendButton(const panes::DownlinkPane* p) {
    return namedPart<QPushButton>(p, u"downlinkSend"_s);
}
inline QPushButton* uploadButton(const panes::DownlinkPane* p) {
    return namedPart<QPushButton>(p, u"downlinkUpload"_s);
}
inline QWidget* hintCard(const panes::DownlinkPane* p) {
    return namedPart<QWidget>(p, u"downlinkHint"_s);
}
inline QString hintText(const panes::DownlinkPane* p) {
    return namedPart<QLabel>(p, u"downlinkHintText"_s)->text();
}
inline QWidget* historyCard(const panes::DownlinkPane* p) {
    return namedPart<QWidget>(p, u"downlinkHistory"_s);
}
inline QPushButton* refreshButton(const panes::DownlinkPane* p) {
    return namedPart<QPushButton>(p, u"downlinkRefresh"_s);
}
// The rows of the history shown now (rows being replaced are hidden on purpose until they go).
inline QList<panes::DownlinkTile*> tiles(const panes::DownlinkPane* p) {
    QList<panes::DownlinkTile*> shown;
    for (panes::DownlinkTile* tile : p->findChildren<panes::DownlinkTile*>()) {
        const QWidget* row = tile->parentWidget();
        if (row && !(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            shown.append(tile);
        }
    }
    return shown;
}
inline ui::EmptyState* emptyState(const panes::DownlinkPane* p) {
    return namedPart<ui::EmptyState>(p, u"downlinkEmpty"_s);
}
inline ui::Pager* pager(const panes::DownlinkPane* p) {
    return namedPart<ui::Pager>(p, u"downlinkPager"_s);
}

// The AI card.
inline ui::SwitchRow* aiSwitch(const panes::DownlinkPane* p) {
    return namedPart<ui::SwitchRow>(p, u"aiEnabledSwitch"_s);
}
inline QComboBox* providerBox(const panes::DownlinkPane* p) {
    return namedPart<QComboBox>(p, u"aiProvider"_s);
}
inline QLineEdit* apiKeyField(const panes::DownlinkPane* p) {
    return namedPart<QLineEdit>(p, u"aiApiKey"_s);
}
inline ui::SwitchRow* semanticSwitch(const panes::DownlinkPane* p) {
    return namedPart<ui::SwitchRow>(p, u"aiSemanticSwitch"_s);
}
inline QPushButton* saveAIButton(const panes::DownlinkPane* p) {
    return namedPart<QPushButton>(p, u"aiSave"_s);
}
inline QProgressBar* aiProgress(const panes::DownlinkPane* p) {
    return namedPart<QProgressBar>(p, u"aiProgress"_s);
}
inline QWidget* aiFailureRow(const panes::DownlinkPane* p) {
    return namedPart<QWidget>(p, u"aiFailureRow"_s);
}
inline QString aiFailureText(const panes::DownlinkPane* p) {
    return aiCard(p)->failureText();
}
inline QPushButton* aiRetryButton(const panes::DownlinkPane* p) {
    return namedPart<QPushButton>(p, u"aiRetry"_s);
}
inline bool aiLoaded(const panes::DownlinkPane* p) {
    return aiCard(p)->loaded();
}
inline bool aiEnabled(const panes::DownlinkPane* p) {
    return aiCard(p)->enabled();
}
inline qint64 aiProviderId(const panes::DownlinkPane* p) {
    return aiCard(p)->providerId();
}
inline bool aiSemanticFriendly(const panes::DownlinkPane* p) {
    return aiCard(p)->semanticFriendly();
}

// A row of the history.
inline ui::CopyButton* copyButton(const panes::DownlinkTile* t) {
    return namedPart<ui::CopyButton>(t, u"downlinkCopy"_s);
}
inline QToolButton* openButton(const panes::DownlinkTile* t) {
    return namedPart<QToolButton>(t, u"downlinkOpen"_s);
}
inline QToolButton* copyLinkButton(const panes::DownlinkTile* t) {
    return namedPart<QToolButton>(t, u"downlinkCopyLink"_s);
}
inline QToolButton* deleteButton(const panes::DownlinkTile* t) {
    return namedPart<QToolButton>(t, u"downlinkDelete"_s);
}

} // namespace tidewick::test
