#pragma once

// The home pane's parts, found by their object names and types.

#include "ui/kit/copy_button.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/home/home_pane.h"
#include "ui/panes/terminal_config/terminal_config_card.h"

#include <QLabel>

namespace tidewick::test {

inline panes::ConnectionBanner* banner(const panes::HomePane* p) {
    return p->findChild<panes::ConnectionBanner*>();
}
inline panes::StatusPanel* statusPanel(const panes::HomePane* p) {
    return p->findChild<panes::StatusPanel*>();
}
inline panes::TerminalConfigCard* configCard(const panes::HomePane* p) {
    return p->findChild<panes::TerminalConfigCard*>();
}
inline ui::CopyButton* copyBodyButton(const panes::HomePane* p) {
    return p->findChild<ui::CopyButton*>(QStringLiteral("lastMessageCopy"));
}
inline QLabel* lastMessageBody(const panes::HomePane* p) {
    return p->findChild<QLabel*>(QStringLiteral("lastMessageBody"));
}
inline QLabel* noMessageLabel(const panes::HomePane* p) {
    return p->findChild<QLabel*>(QStringLiteral("lastMessageNone"));
}
inline ui::PaneText* lastMessageTime(const panes::HomePane* p) {
    return p->findChild<ui::PaneText*>(QStringLiteral("lastMessageTime"));
}

} // namespace tidewick::test
