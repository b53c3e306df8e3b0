#pragma once

// The download pane's parts, found by their object names.

#include "ui/panes/download/download_pane.h"

#include <QPushButton>

namespace tidewick::test {

inline QPushButton* checkButton(const panes::DownloadPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("downloadCheck"));
}
inline QPushButton* downloadButton(const panes::DownloadPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("downloadLatestButton"));
}
// The rows of the addresses shown now (rows being replaced are hidden on purpose until they go).
inline QList<QWidget*> linkRows(const panes::DownloadPane* p) {
    QList<QWidget*> rows;
    for (QWidget* row : p->findChildren<QWidget*>(QStringLiteral("downloadLinkRow"))) {
        if (!(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            rows.append(row);
        }
    }
    return rows;
}
inline QPushButton* openButton(const panes::DownloadPane* p, int index) {
    const QList<QWidget*> rows = linkRows(p);
    return index < rows.size() ? rows[index]->findChild<QPushButton*>(QStringLiteral("downloadLinkOpen"))
                               : nullptr;
}
inline QPushButton* copyButton(const panes::DownloadPane* p, int index) {
    const QList<QWidget*> rows = linkRows(p);
    return index < rows.size() ? rows[index]->findChild<QPushButton*>(QStringLiteral("downloadLinkCopy"))
                               : nullptr;
}

} // namespace tidewick::test
