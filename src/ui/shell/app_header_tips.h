#pragma once

// The home shell's header title (AppHeaderTitle): the product line in bold on one line, cut with an
// ellipsis, above the tips row (HeaderTipsRow): one line of small text on a faint orange-to-purple
// band with recommendations and links, also cut with an ellipsis when the header is narrow.
//
//   auto* title = new shell::AppHeaderTitle({.openUrl = [](const QString& u) { openInBrowser(u); },
//                                              .selectPane = [&panes](Pane p) { panes.select(p); }}, this);
//
// Links are bold, underlined, in their own colour, with a hand cursor; a click runs the link's
// action. Each link is also a stop of the Tab order (a ui::PressTarget over its text, published as a
// link named by its text) that shows the focus ring and runs the action on Space or Enter. Tests
// find a link's place with linkRect(text) and click it with QTest.

#include "core/panes.h"
#include "ui/kit/tone_color.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tidewick::ui {
class PressTarget;
} // namespace tidewick::ui

namespace tidewick::shell {

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return _text; }
    void setText(const QString& text);
    // The text as painted at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

struct HeaderTipsActions {
    // Opens an outside web page (the program passes openInBrowser).
    std::function<void(const QString& url)> openUrl;
    // Shows a pane of the home shell (the program passes the shell's pane selection).
    std::function<void(Pane pane)> selectPane;
};

class HeaderTipsRow final : public QWidget {
    Q_OBJECT
public:
    // The web pages of the two recommended phone input methods.
    static QString wechatInputMethodUrl();
    static QString doubaoInputMethodUrl();

    explicit HeaderTipsRow(HeaderTipsActions actions, QWidget* parent = nullptr);

    // Every text piece in order, as one line (icons left out).
    QString plainText() const;
    QStringList linkTexts() const;
    // Where the link is drawn now; empty when the row is cut before it.
    QRect linkRect(const QString& text) const;
    // Runs the link's action as a click would; false for an unknown text.
    bool activateLink(const QString& text);
    // Whether the row had to be cut with an ellipsis at its current width.
    bool isElided() const;
    // The keyboard's stop for the link (hidden while the row is cut before it); null for an unknown text.
    ui::PressTarget* linkTarget(const QString& text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Kind { Text, Bold, Accent, Link, Icon };
    enum class Glyph { None, ThumbUp, Phone, SupportAgent };
    struct Piece {
        Kind kind;
        QString text;
        Glyph glyph = Glyph::None;
        ui::ToneColor color; // accent, link and icon colour; a fixed invalid colour for the text colour
        std::function<void()> action;      // links only
        QString does;                      // links only: what the action does, for a screen reader
        ui::PressTarget* target = nullptr; // links only: the link's stop of the Tab order
    };
    struct Placed {
        int piece;
        QRectF rect;
        QString shown;
    };

    QFont _fontFor(Kind kind) const;
    QList<Placed> _layout(bool* elided = nullptr) const;
    int _linkAt(const QPointF& pos) const;
    void _placeLinkTargets();

    HeaderTipsActions _actions;
    QList<Piece> _pieces;
    int _pressedLink = -1;
};

class AppHeaderTitle final : public QWidget {
    Q_OBJECT
public:
    static QString productLine();

    explicit AppHeaderTitle(HeaderTipsActions actions, QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return _title; }
    HeaderTipsRow* tips() const { return _tips; }

private:
    ElidedLabel* _title = nullptr;
    HeaderTipsRow* _tips = nullptr;
};

} // namespace tidewick::shell
