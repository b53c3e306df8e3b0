#include "ui/kit/pager.h"

#include "ui/kit/controls.h"
#include "ui/theme/tidewick_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tidewick::ui {

Pager::Pager(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing::medium);
    row->addStretch(1);
    _previous = new QPushButton(QStringLiteral("上一页"), this);
    _next = new QPushButton(QStringLiteral("下一页"), this);
    setTwButtonStyle(_previous, TwButtonStyle::CompactOutlined);
    setTwButtonStyle(_next, TwButtonStyle::CompactOutlined);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText);
    row->addWidget(_previous);
    row->addWidget(_label);
    row->addWidget(_next);
    connect(_previous, &QPushButton::clicked, this, &Pager::previousRequested);
    connect(_next, &QPushButton::clicked, this, &Pager::nextRequested);
    setPage(1, 1);
}

void Pager::setPage(qint64 page, qint64 totalPages) {
    _page = page;
    _totalPages = totalPages;
    _label->setText(pageText());
    _previous->setEnabled(page > 1);
    _next->setEnabled(page < totalPages);
}

QString Pager::pageText() const {
    return QStringLiteral("%1 / %2").arg(_page).arg(_totalPages);
}

} // namespace tidewick::ui
