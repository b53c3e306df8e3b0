#pragma once

// A row aligned to the end: "上一页", page " / " total, "下一页". The buttons are enabled only when
// there is a page in their direction; pressing one emits the request, and the caller (a paging
// operation of the pane's view or of a feature, which clamps and redraws or reloads) answers with
// setPage.
//
//   auto* pager = new ui::Pager(this);
//   connect(pager, &ui::Pager::previousRequested, this, [this] { _view->prevPage(logs); _render(); });
//   pager->setPage(page, totalPages);

#include <QWidget>

class QLabel;
class QPushButton;

namespace tidewick::ui {

class Pager final : public QWidget {
    Q_OBJECT
public:
    explicit Pager(QWidget* parent = nullptr);

    void setPage(qint64 page, qint64 totalPages);
    qint64 page() const { return _page; }
    qint64 totalPages() const { return _totalPages; }

    QPushButton* previousButton() const { return _previous; }
    QPushButton* nextButton() const { return _next; }
    QString pageText() const;

signals:
    void previousRequested();
    void nextRequested();

private:
    qint64 _page = 1;
    qint64 _totalPages = 1;
    QPushButton* _previous = nullptr;
    QPushButton* _next = nullptr;
    QLabel* _label = nullptr;
};

} // namespace tidewick::ui
