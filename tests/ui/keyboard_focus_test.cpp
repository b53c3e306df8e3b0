// Keyboard use and assistive technology on the offscreen platform: Tab walks the home shell and the
// pairing page in reading order, and each press changes the pixels of the control it reaches (the
// focus ring), in both themes; the custom-drawn controls are named buttons, links, radio buttons and
// check boxes with their states to assistive technology, and act on Space, Enter and the press action.

#include "app/main_window.h"
#include "home_shell_test_support.h"
#include "screenshot.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/press_target.h"
#include "ui/kit/toggle_switch.h"
#include "ui/panes/home/status_panel.h"
#include "ui/shell/app_header_tips.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/home_shell_widgets.h"
#include "ui/shell/login_page.h"
#include "ui/shell/pane_selection.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

const ThemeBrightness kThemes[] = {ThemeBrightness::Light, ThemeBrightness::Dark};

QString themeName(ThemeBrightness b) {
    return b == ThemeBrightness::Light ? u"light"_s : u"dark"_s;
}

QString describe(const QWidget* w) {
    if (!w) {
        return u"(none)"_s;
    }
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u" \""_s +
           w->accessibleName() + u"\""_s;
}

// One stop of a Tab walk: the control, where it is in the window, and whether the press changed
// its pixels.
struct Stop {
    QWidget* widget = nullptr;
    QRect rect;
    bool changed = false;
};

// Presses Tab from the window's current focus until the focus comes back to a control it reached
// before, to the window itself, or after `limit` presses.
QList<Stop> walkTab(QWidget* window, int limit = 60) {
    QList<Stop> stops;
    for (int i = 0; i < limit; ++i) {
        const QImage before = renderWidget(window);
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : window, Qt::Key_Tab);
        QWidget* to = QApplication::focusWidget();
        if (!to || to == window || to == from ||
            std::any_of(stops.begin(), stops.end(), [to](const Stop& s) { return s.widget == to; })) {
            break;
        }
        const QImage after = renderWidget(window);
        const QRect rect(to->mapTo(window, QPoint(0, 0)), to->size());
        stops.append({to, rect, before.copy(rect) != after.copy(rect)});
    }
    return stops;
}

// True when `b` comes after `a` in reading order: on a lower line, or on the same line further right.
bool readsAfter(const QRect& a, const QRect& b) {
    if (b.top() >= a.bottom() - 1) {
        return true;
    }
    if (b.bottom() <= a.top() + 1) {
        return false;
    }
    return b.left() > a.left();
}

class KeyboardFocusTest : public PagesTest {
protected:
    void TearDown() override {
        applyTestTheme(ThemeBrightness::Light);
        PagesTest::TearDown();
    }
};

} // namespace

TEST_F(KeyboardFocusTest, TabWalksTheHomeShellInReadingOrderAndEveryStopShowsTheRing) {
    loadPaired();
    for (const ThemeBrightness theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        applyTestTheme(theme);
        HomeShell shell(*f.controller, HomeShellOptions{.seams = &seams, .openUrl = [](const QString&) {}});
        shell.resize(1180, 760);
        shell.show();
        shell.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
        shell.setFocus(Qt::OtherFocusReason);
        const QList<Stop> stops = walkTab(&shell);

        // Header first, then the rail from top to bottom, then the pane: each part in reading order.
        QWidget* const parts[] = {shell.findChild<QWidget*>(u"homeHeader"_s),
                                  shell.findChild<QWidget*>(u"navigationRail"_s),
                                  shell.findChild<QWidget*>(u"homeBody"_s)};
        const auto partOf = [&](QWidget* w) {
            for (int i = 0; i < 3; ++i) {
                if (parts[i]->isAncestorOf(w)) {
                    return i;
                }
            }
            return -1;
        };
        QStringList order;
        for (const Stop& s : stops) {
            order.append(describe(s.widget));
        }
        const QString walk = order.join(u"\n  "_s);
        // The header's tips links (left) before its buttons (right), then the rail, then the home
        // pane's status cards that open a pane.
        QStringList expected = {u"headerTipsLink0"_s,    u"headerTipsLink1"_s,   u"headerTipsLink2"_s,
                                u"headerTipsLink3"_s,    u"themeButton"_s,       u"refreshButton"_s,
                                u"terminalMenuButton"_s, u"deliveryModeButton"_s};
        for (int i = 0; i < 8; ++i) {
            expected.append(u"navButton%1"_s.arg(i));
        }
        ASSERT_GE(stops.size(), expected.size() + 3) << walk.toStdString();
        for (int i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(stops[i].widget->objectName(), expected[i]) << walk.toStdString();
        }
        const QStringList cards = {u"消息总数"_s, u"日志总数"_s, u"会员等级"_s};
        for (int i = 0; i < cards.size(); ++i) {
            const auto* card = qobject_cast<panes::StatusCard*>(stops[expected.size() + i].widget);
            ASSERT_NE(card, nullptr) << walk.toStdString();
            EXPECT_EQ(card->label(), cards[i]) << walk.toStdString();
        }
        for (int i = 0; i < stops.size(); ++i) {
            const Stop& s = stops[i];
            EXPECT_TRUE(s.changed) << "no visible focus on " << describe(s.widget).toStdString();
            // What a screen reader says when the focus arrives.
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(s.widget)->text(QAccessible::Name).isEmpty())
                << "no name on " << describe(s.widget).toStdString();
            EXPECT_GE(partOf(s.widget), 0) << describe(s.widget).toStdString();
            if (i > 0) {
                const Stop& prev = stops[i - 1];
                const int a = partOf(prev.widget), b = partOf(s.widget);
                EXPECT_LE(a, b) << describe(prev.widget).toStdString() << " → "
                                << describe(s.widget).toStdString();
                if (a == b) {
                    EXPECT_TRUE(readsAfter(prev.rect, s.rect))
                        << describe(prev.widget).toStdString() << " → " << describe(s.widget).toStdString();
                }
            }
        }
        // The ring on a header button and on a rail item, for the eye.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        shell.findChild<QWidget*>(u"refreshButton"_s)->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(saveScreenshot(&shell, u"focus_ring_header_"_s + themeName(theme)).isEmpty());
        shell.findChild<QWidget*>(u"navButton1"_s)->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(saveScreenshot(&shell, u"focus_ring_rail_"_s + themeName(theme)).isEmpty());
        shell.findChild<QWidget*>(u"headerTipsLink2"_s)->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(saveScreenshot(&shell, u"focus_ring_tips_link_"_s + themeName(theme)).isEmpty());
        qobject_cast<panes::StatusCard*>(stops[expected.size()].widget)->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(saveScreenshot(&shell, u"focus_ring_status_card_"_s + themeName(theme)).isEmpty());
    }
}

TEST_F(KeyboardFocusTest, TabWalksThePairingPageFromTheAddressToTheButton) {
    f.load();
    for (const ThemeBrightness theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        applyTestTheme(theme);
        EnrollmentPage page(*f.controller, &seams);
        page.resize(1180, 760);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        page.setFocus(Qt::OtherFocusReason);
        const QList<Stop> stops = walkTab(&page);
        QStringList names;
        for (const Stop& s : stops) {
            names.append(s.widget->objectName());
            EXPECT_TRUE(s.changed) << "no visible focus on " << describe(s.widget).toStdString();
        }
        EXPECT_EQ(names, (QStringList{u"serverUrlField"_s, u"pairingCodeField"_s, u"enrollButton"_s}));
        // "完成绑定" looks different with the focus than without it.
        auto* button = page.findChild<QPushButton*>(u"enrollButton"_s);
        button->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(saveScreenshot(&page, u"focus_ring_enrollment_"_s + themeName(theme)).isEmpty());
        const QImage focused = renderWidget(button);
        page.findChild<QLineEdit*>(u"serverUrlField"_s)->setFocus(Qt::BacktabFocusReason);
        EXPECT_NE(renderWidget(button), focused);
    }
}

// The custom-drawn controls as assistive technology sees them: role, name and state.
TEST_F(KeyboardFocusTest, CustomDrawnControlsHaveNamesRolesAndStates) {
    loadPaired();
    HomeShell shell(*f.controller, HomeShellOptions{.seams = &seams, .openUrl = [](const QString&) {}});
    shell.resize(1180, 760);
    shell.show();
    const auto iface = [](QWidget* w) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        EXPECT_NE(i, nullptr) << describe(w).toStdString();
        return i;
    };
    const auto chinese = [](const QString& s) {
        return std::any_of(s.begin(), s.end(),
                           [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
    };

    // The rail: buttons named by their labels; the press action selects.
    auto* rail = shell.findChild<shell::NavStrip*>(u"navigationRail"_s);
    ASSERT_NE(rail, nullptr);
    for (int i = 0; i < 8; ++i) {
        QAccessibleInterface* item = iface(rail->button(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::Button) << i;
        EXPECT_EQ(item->text(QAccessible::Name), shell::navItems()[i].label);
    }
    QAccessibleInterface* logs = iface(rail->button(3));
    ASSERT_NE(logs->actionInterface(), nullptr);
    logs->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rail->selectedIndex() == 3; }, 2000));

    // The header's icon buttons: Chinese names, button roles (the menus' buttons open menus).
    for (const QString& name : {u"themeButton"_s, u"refreshButton"_s, u"terminalMenuButton"_s,
                                u"deliveryModeButton"_s, u"clearErrorButton"_s}) {
        QAccessibleInterface* b = iface(shell.findChild<QToolButton*>(name));
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_TRUE(b->role() == QAccessible::Button || b->role() == QAccessible::ButtonMenu)
            << name.toStdString();
        EXPECT_TRUE(chinese(b->text(QAccessible::Name))) << name.toStdString();
    }

    // Filter segments: radio buttons, exactly the selected one checked, also when none is.
    ui::FilterSegments segments({u"all"_s, u"done"_s, u"failed"_s}, u"done"_s,
                                [](const QString& v) {
                                    return v == u"all" ? u"全部"_s : v == u"done" ? u"已完成"_s : u"失败"_s;
                                },
                                {}, {});
    for (const auto& [selected, checked] : {std::pair{u"done"_s, QList<bool>{false, true, false}},
                                            std::pair{u"all"_s, QList<bool>{true, false, false}},
                                            std::pair{u"none"_s, QList<bool>{false, false, false}}}) {
        segments.setSelectedValue(selected);
        for (int i = 0; i < segments.count(); ++i) {
            QAccessibleInterface* s = iface(segments.segment(i));
            EXPECT_EQ(s->role(), QAccessible::RadioButton);
            EXPECT_EQ(s->state().checked, checked[i]) << selected.toStdString() << ' ' << i;
        }
    }
    EXPECT_EQ(iface(segments.segment(1))->text(QAccessible::Name), u"已完成"_s);
    // A click asks the owner; it checks nothing by itself.
    segments.setSelectedValue(u"done"_s);
    QTest::mouseClick(segments.segment(2), Qt::LeftButton);
    EXPECT_FALSE(segments.segment(2)->isChecked());
    EXPECT_TRUE(segments.segment(1)->isChecked());

    // A switch row: a check box named by its title, checked with the row.
    ui::SwitchRow row(u"启用 AI 文字优化校正"_s, u"未选厂商时使用平台默认 AI 渠道"_s);
    QAccessibleInterface* toggle = iface(row.toggle());
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggle->text(QAccessible::Name), u"启用 AI 文字优化校正"_s);
    EXPECT_FALSE(toggle->state().checked);
    row.setChecked(true);
    EXPECT_TRUE(iface(row.toggle())->state().checked);

    // Copy buttons, the icon-only one too, are named by their caption.
    for (const bool compact : {false, true}) {
        ui::CopyButton copy(u"text"_s, u"复制"_s, compact);
        EXPECT_EQ(iface(&copy)->role(), QAccessible::Button) << compact;
        EXPECT_EQ(iface(&copy)->text(QAccessible::Name), u"复制"_s) << compact;
    }
}

// The home pane's status cards that open a pane and the header's tips links: a button or a link to
// assistive technology, named by what they do, and each of Space, Enter and the press action does
// it; the cards that only show a value are neither stops nor buttons.
TEST_F(KeyboardFocusTest, StatusCardsAndTipsLinksActOnTheKeyboardAndThePressAction) {
    loadPaired();
    QStringList opened;
    HomeShell shell(*f.controller, HomeShellOptions{.seams = &seams, .openUrl = [&](const QString& url) {
                                                        opened.append(url);
                                                    }});
    shell.resize(1180, 760);
    shell.show();
    shell.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    // The pane is made anew when it comes back: look the card up each time.
    const auto card = [&shell](int index) -> QWidget* {
        auto* panel = shell.findChild<panes::StatusPanel*>(u"statusPanel"_s);
        return panel ? panel->card(index) : nullptr;
    };
    const auto link = [&shell](int index) -> QWidget* {
        return shell.findChild<ui::PressTarget*>(u"headerTipsLink%1"_s.arg(index));
    };
    struct Case {
        std::function<QWidget*()> find;
        QAccessible::Role role;
        QString name; // a card's is followed by its value and "）"
        Pane pane;    // the pane it opens (Home: none)
        QString url;  // the page it opens (empty: none)
    };
    const Case cases[] = {
        {[&] { return card(4); }, QAccessible::Button, u"打开消息（消息总数："_s, Pane::Messages, {}},
        {[&] { return card(5); }, QAccessible::Button, u"打开日志（日志总数："_s, Pane::Logs, {}},
        {[&] { return card(7); }, QAccessible::Button, u"打开会员（会员等级："_s, Pane::Membership, {}},
        {[&] { return link(0); }, QAccessible::Link, u"微信输入法"_s, Pane::Home,
         shell::HeaderTipsRow::wechatInputMethodUrl()},
        {[&] { return link(1); }, QAccessible::Link, u"豆包输入法"_s, Pane::Home,
         shell::HeaderTipsRow::doubaoInputMethodUrl()},
        {[&] { return link(2); }, QAccessible::Link, u"官网下载"_s, Pane::Download, {}},
        {[&] { return link(3); },
         QAccessible::Link,
         u"会员如有功能扩展需求 请联系客服"_s,
         Pane::Membership,
         {}},
    };
    const auto pressAction = [](QWidget* w) {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(w)->actionInterface();
        ASSERT_NE(actions, nullptr) << describe(w).toStdString();
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    };
    const std::pair<QString, std::function<void(QWidget*)>> ways[] = {
        {u"Space"_s, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }},
        {u"Return"_s, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        {u"Enter"_s, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }},
        {u"press action"_s, pressAction},
    };
    for (const Case& c : cases) {
        for (const auto& [way, act] : ways) {
            SCOPED_TRACE((c.name + u" by "_s + way).toStdString());
            shell.paneSelection().select(Pane::Home);
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.find() != nullptr; }, 2000));
            QWidget* w = c.find();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->role(), c.role);
            const auto* statusCard = qobject_cast<panes::StatusCard*>(w);
            EXPECT_EQ(iface->text(QAccessible::Name),
                      statusCard ? c.name + statusCard->shownValue() + u"）"_s : c.name);
            EXPECT_TRUE(iface->state().focusable);
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(w->hasFocus());
            opened.clear();
            act(w);
            EXPECT_EQ(shell.paneSelection().current(), c.pane);
            EXPECT_EQ(opened, c.url.isEmpty() ? QStringList() : QStringList{c.url});
        }
    }
    // A modified key is not a press: Ctrl+Enter on a card leaves the home pane up.
    shell.paneSelection().select(Pane::Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card(4) != nullptr; }, 2000));
    card(4)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card(4), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shell.paneSelection().current(), Pane::Home);
    // The cards that only show a value take no focus and are no buttons.
    for (const int index : {0, 1, 2, 3, 6}) {
        QWidget* w = card(index);
        ASSERT_NE(w, nullptr) << index;
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << index;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        EXPECT_NE(iface->role(), QAccessible::Button) << index;
        EXPECT_TRUE(iface->actionInterface() == nullptr || !iface->actionInterface()->actionNames().contains(
                                                               QAccessibleActionInterface::pressAction()))
            << index;
    }
}
