/*
 * Puts the shared interface components on one page, brings them into a steady state and renders
 * the page to images. Gallery applies a theme and builds the widgets, settle triggers the hover
 * and copy effects and waits for them, and the tests then render. One test checks theme colours at
 * fixed points in light and dark; the other compares, pixel by pixel, a theme set on the
 * application with one set on the page alone. The application-wide theme lives on qApp and
 * outlasts the gallery that set it, so the tests have to clear it themselves.
 */
#include "screenshot.h"
#include "test_support.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/pager.h"
#include "ui/theme/tidewick_theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/kit/icons.h"
#include "ui/kit/skeleton.h"
#include "wait_until.h"

using namespace tidewick;
using namespace tidewick::ui;

namespace {

// A null parent leaves the frame without an owner until the caller hands it on, as the gallery
// does with the cards it wraps in a Hoverable.
QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setProperty("twRole", QStringLiteral("card"));
    return frame;
}

// Every shared component on one page, in the state a screen would show it.
struct Gallery {
    // The page is held by value and owns the widgets below it as their parent, so the three
    // pointers are only borrowed and end with the gallery.
    QWidget page;
    Hoverable* hovered = nullptr;
    CopyButton* copied = nullptr;
    ui::Skeleton* skeleton = nullptr;

    explicit Gallery(ThemeBrightness brightness, bool applicationWide = true) {
        page.setProperty("twRole", QStringLiteral("page"));
        // Makes the widget paint the background its style sheet gives it; the light and dark test
        // samples that colour near the corner.
        page.setAttribute(Qt::WA_StyledBackground);
        // Application-wide, as the receiver applies it, or on this page only.
        if (applicationWide) {
            // This changes qApp, so it also reaches widgets outside the gallery and stays after
            // the gallery is destroyed.
            applyTidewickTheme(qApp, buildTidewickTheme(brightness));
        } else {
            applyTidewickTheme(&page, buildTidewickTheme(brightness));
        }
        // The fixed size gives two galleries the same layout, which both the sample points and the
        // pixel comparison rely on.
        page.resize(760, 720);
        auto* grid = new QGridLayout(&page);
        // The margin decides where the sample points fall: the first card starts at (20, 20), so
        // (3, 3) is bare page and (40, 40) lies 20 pixels inside the card.
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setSpacing(16);

        auto* buttons = card(&page);
        auto* bl = new QVBoxLayout(buttons);
        bl->setContentsMargins(16, 16, 16, 16);
        auto* heading = new QLabel(QStringLiteral("潮汐灯芯接收端"), buttons);
        heading->setProperty("twRole", QStringLiteral("heading"));
        bl->addWidget(heading);
        auto* secondary = new QLabel(QStringLiteral("服务端地址与匹配码"), buttons);
        secondary->setProperty("twRole", QStringLiteral("secondary"));
        bl->addWidget(secondary);
        auto* input = new QLineEdit(buttons);
        input->setPlaceholderText(QStringLiteral("请输入匹配码"));
        bl->addWidget(input);
        auto* row = new QHBoxLayout;
        auto* primary = new QPushButton(QStringLiteral("绑定"), buttons);
        setTwButtonStyle(primary, TwButtonStyle::PrimaryFilled);
        auto* primaryOff = new QPushButton(QStringLiteral("发送中"), buttons);
        setTwButtonStyle(primaryOff, TwButtonStyle::PrimaryFilled);
        primaryOff->setEnabled(false);
        auto* compact = new QPushButton(QStringLiteral("刷新"), buttons);
        setTwButtonStyle(compact, TwButtonStyle::CompactOutlined);
        auto* compactOff = new QPushButton(QStringLiteral("删除"), buttons);
        setTwButtonStyle(compactOff, TwButtonStyle::CompactOutlined);
        compactOff->setEnabled(false);
        for (auto* b : {primary, primaryOff, compact, compactOff}) {
            row->addWidget(b);
        }
        row->addStretch(1);
        bl->addLayout(row);
        auto* copyRow = new QHBoxLayout;
        copyRow->addWidget(new CopyButton(QStringLiteral("x"), QStringLiteral("复制正文"), false, buttons));
        // Only this button is kept, because settle clicks it; its neighbours stay at rest, so one
        // picture shows both states.
        copied = new CopyButton(QStringLiteral("y"), QStringLiteral("复制正文"), false, buttons);
        copyRow->addWidget(copied);
        copyRow->addWidget(new CopyButton(QStringLiteral("z"), QStringLiteral("复制"), true, buttons));
        copyRow->addStretch(1);
        bl->addLayout(copyRow);
        grid->addWidget(buttons, 0, 0);

        auto* pagers = card(&page);
        auto* pl = new QVBoxLayout(pagers);
        pl->setContentsMargins(16, 16, 16, 16);
        auto* first = new Pager(pagers);
        // The smallest case, a single page; the second pager stands at 2 of 5, with neighbours on
        // both sides.
        first->setPage(1, 1);
        auto* middle = new Pager(pagers);
        middle->setPage(2, 5);
        pl->addWidget(first);
        pl->addWidget(middle);
        pl->addStretch(1);
        grid->addWidget(pagers, 0, 1);

        auto* itemCard = card(nullptr);
        auto* il = new QVBoxLayout(itemCard);
        il->setContentsMargins(14, 12, 14, 12);
        il->addWidget(new QLabel(QStringLiteral("悬停的消息条目"), itemCard));
        // Only this one is remembered and gets the hover event; the plain one below it shows the
        // resting look.
        hovered = new Hoverable(itemCard, 12, true, &page);
        auto* plainCard = card(nullptr);
        auto* pcl = new QVBoxLayout(plainCard);
        pcl->setContentsMargins(14, 12, 14, 12);
        pcl->addWidget(new QLabel(QStringLiteral("普通日志行"), plainCard));
        auto* plain = new Hoverable(plainCard, 12, false, &page);
        auto* hoverColumn = new QVBoxLayout;
        hoverColumn->setSpacing(16);
        hoverColumn->addWidget(hovered);
        hoverColumn->addWidget(plain);
        hoverColumn->addStretch(1);
        grid->addLayout(hoverColumn, 1, 0);

        skeleton = new ui::Skeleton({}, &page);
        grid->addWidget(skeleton, 1, 1);
        grid->addWidget(new EmptyState(ui::Icon::Inbox, QStringLiteral("暂无消息"),
                                       QStringLiteral("手机端发送后，消息会显示在这里"), Tone::Accent, &page),
                        2, 0);
        grid->addWidget(new EmptyState(ui::Icon::List, QStringLiteral("暂无日志"),
                                       QStringLiteral("运行日志会显示在这里"), Tone::Secondary, &page),
                        2, 1);
    }
};

// Callable more than once on the same gallery, as renderSettled does. A wait that runs out is
// recorded as a failure, but the caller still goes on to render.
void settle(Gallery& g) {
    g.page.show();
    // No real pointer is involved, so the enter event is made by hand. sendEvent delivers it
    // before returning, so the hover has begun by the time the button is clicked.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(g.hovered, &enter);
    g.copied->click();
    // Both conditions must hold at the same moment: the shadow has reached its full strength of
    // 1.0 and the copy feedback has not yet run out.
    EXPECT_TRUE(test::waitUntil([&] { return g.hovered->shadowStrength() == 1.0 && g.copied->copied(); },
                                tidewick::test::kPatienceMs));
}

// The gallery settled and rendered while its copy feedback still shows: on a slow machine the
// feedback can run out between settling and rendering, and then the picture is taken again.
QImage renderSettled(Gallery& g) {
    QImage image;
    for (int attempt = 0; attempt < 5; ++attempt) {
        settle(g);
        image = test::renderWidget(&g.page);
        // Asked after rendering, not before: feedback that still shows now was also showing while
        // the picture was taken. After five attempts the last image is returned as it is.
        if (g.copied->copied()) {
            break;
        }
    }
    return image;
}

} // namespace

TEST(Screenshots, SharedComponentsInLightAndDark) {
    QImage images[2];
    const ThemeBrightness modes[] = {ThemeBrightness::Light, ThemeBrightness::Dark};
    for (int i = 0; i < 2; ++i) {
        // A new gallery for each mode; the second one replaces the light theme on qApp with the
        // dark one.
        Gallery gallery(modes[i]);
        settle(gallery);
        const QString name = i == 0 ? QStringLiteral("components_light") : QStringLiteral("components_dark");
        const QString path = test::saveScreenshot(&gallery.page, name);
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        // A size above 1000 bytes rules out an empty or cut-off file, which a returned path alone
        // would not.
        EXPECT_GT(QFileInfo(path).size(), 1000);
        images[i] = test::renderWidget(&gallery.page);
        const TidewickTokens tokens = TidewickTokens::forBrightness(modes[i]);
        // The page shows the theme's background; the first card its surface.
        EXPECT_EQ(images[i].pixelColor(3, 3).rgb(), tokens.background.rgb());
        EXPECT_EQ(images[i].pixelColor(40, 40).rgb(), tokens.surface.rgb());
    }
    EXPECT_NE(images[0], images[1]);
    // Keeps the dark style sheet from reaching widgets that later tests create in the same
    // process.
    qApp->setStyleSheet(QString());
}

TEST(Screenshots, SubtreeThemeLooksTheSame) {
    // A theme applied to one widget only (as page tests may do) renders like the application-wide one.
    Gallery app(ThemeBrightness::Light);
    app.skeleton->setVisible(false); // it pulses: no two frames are alike
    const QImage expected = renderSettled(app);
    // The first gallery left its theme on qApp. Were it still there, the second page would inherit
    // it and the two pictures could match even if the page's own theme did nothing. The first
    // image is already taken, so the reset cannot change it.
    qApp->setStyleSheet(QString());
    qApp->setProperty("_tidewickTokens", QVariant());
    qApp->setFont(QFont());
    qApp->setPalette(qApp->style()->standardPalette());
    Gallery subtree(ThemeBrightness::Light, false);
    // Hidden here as well, because a hidden widget gives up its place in the grid: with it shown
    // in one gallery only, the layouts could differ.
    subtree.skeleton->setVisible(false);
    const QImage actual = renderSettled(subtree);
    test::saveScreenshot(&subtree.page, QStringLiteral("components_light_subtree"));
    // Must stop the test on a mismatch, since the loops take their bounds from one image and read
    // the other at the same coordinates.
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // The comparison adds 1 for a pixel that differs and 0 otherwise. On a 760 by 720
            // page, 547200 pixels, the limit of 100 allows less than 0.02 percent.
            differing += actual.pixel(x, y) != expected.pixel(x, y);
        }
    }
    // Only the text caret may differ.
    EXPECT_LT(differing, 100);
}
