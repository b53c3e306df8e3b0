#pragma once

// The messages and logs panes' parts, found by their object names and types.

#include "ui/kit/empty_state.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/panes/messages/messages_pane.h"

#include <QPushButton>

namespace tidewick::test {

// The empty state shown in place of the list, or none while the page has rows.
inline ui::EmptyState* shownEmptyState(const QWidget* pane, const QString& name) {
    for (ui::EmptyState* empty : pane->findChildren<ui::EmptyState*>(name)) {
        if (!empty->isHidden()) {
            return empty;
        }
    }
    return nullptr;
}

inline panes::DayPicker* dayPicker(const panes::MessagesPane* p) {
    return p->findChild<panes::DayPicker*>();
}
inline QPushButton* clearButton(const panes::MessagesPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("messageClear"));
}
inline ui::FilterSegments* filters(const panes::MessagesPane* p) {
    return p->findChild<ui::FilterSegments*>(QStringLiteral("messageFilters"));
}
inline ui::Pager* pager(const panes::MessagesPane* p) {
    return p->findChild<ui::Pager*>(QStringLiteral("messagePager"));
}
inline ui::EmptyState* emptyState(const panes::MessagesPane* p) {
    return shownEmptyState(p, QStringLiteral("messageEmptyState"));
}
inline panes::MessageCardView* list(const panes::MessagesPane* p) {
    return p->findChild<panes::MessageCardView*>();
}
inline ui::PageProxyModel* pageModel(const panes::MessagesPane* p) {
    return p->findChild<ui::PageProxyModel*>();
}
inline QWidget* toolbarCard(const panes::MessagesPane* p) {
    return p->findChild<QWidget*>(QStringLiteral("messageToolbar"));
}
inline QWidget* dayPickerCard(const panes::MessagesPane* p) {
    return p->findChild<QWidget*>(QStringLiteral("dayPickerCard"));
}
inline QWidget* listCard(const panes::MessagesPane* p) {
    return p->findChild<QWidget*>(QStringLiteral("messageListCard"));
}

inline QPushButton* clearButton(const panes::LogsPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("logClear"));
}
inline ui::FilterSegments* filters(const panes::LogsPane* p) {
    return p->findChild<ui::FilterSegments*>(QStringLiteral("logFilters"));
}
inline ui::Pager* pager(const panes::LogsPane* p) {
    return p->findChild<ui::Pager*>(QStringLiteral("logPager"));
}
inline ui::EmptyState* emptyState(const panes::LogsPane* p) {
    return shownEmptyState(p, QStringLiteral("logEmptyState"));
}
inline panes::LogRowView* list(const panes::LogsPane* p) {
    return p->findChild<panes::LogRowView*>();
}
inline ui::PageProxyModel* pageModel(const panes::LogsPane* p) {
    return p->findChild<ui::PageProxyModel*>();
}

} // namespace tidewick::test
