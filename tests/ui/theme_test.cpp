#include "test_support.h"
#include "ui/kit/controls.h"
#include "ui/theme/theme_transition.h"
#include "ui/theme/tidewick_theme.h"
#include "wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tidewick;

TEST(Theme, TokenValues) {
    const auto light = TidewickTokens::light();
    const auto dark = TidewickTokens::dark();
    const std::tuple<QColor, quint32, QColor, quint32> rows[] = {
        {light.background, 0xFFF4F5F7, dark.background, 0xFF0F1115},
        {light.surface, 0xFFFFFFFF, dark.surface, 0xFF181C24},
        {light.border, 0xFFD9DEE8, dark.border, 0xFF2A3140},
        {light.textPrimary, 0xFF1A1F29, dark.textPrimary, 0xFFE8EAEF},
        {light.textSecondary, 0xFF5C6578, dark.textSecondary, 0xFF9AA3B5},
        {light.accent, 0xFF2563EB, dark.accent, 0xFF5B8CFF},
        {light.danger, 0xFFB91C1C, dark.danger, 0xFFF07178},
    };
    for (const auto& [l, lv, d, dv] : rows) {
        EXPECT_EQ(l.rgba(), lv);
        EXPECT_EQ(d.rgba(), dv);
    }
}

TEST(Theme, LerpBlendsEveryToken) {
    const auto a = TidewickTokens::light();
    const auto b = TidewickTokens::dark();
    EXPECT_EQ(TidewickTokens::lerp(a, b, 0.0), a);
    EXPECT_EQ(TidewickTokens::lerp(a, b, 1.0), b);
    const auto mid = TidewickTokens::lerp(a, b, 0.5);
    // White and 0xFF181C24 meet half-way.
    EXPECT_NEAR(mid.surface.red(), (255 + 0x18) / 2, 1);
    EXPECT_NEAR(mid.accent.blue(), (0xEB + 0xFF) / 2, 1);
    EXPECT_NEAR(mid.danger.green(), (0x1C + 0x71) / 2, 1);
}

TEST(Theme, ModeNamesAndCycle) {
    EXPECT_EQ(themeModeFromString(QStringLiteral("light")), ThemeMode::Light);
    EXPECT_EQ(themeModeFromString(QStringLiteral("dark")), ThemeMode::Dark);
    for (const char* other : {"system", "", "Dark", " light", "garbage\n"}) {
        EXPECT_EQ(themeModeFromString(QString::fromUtf8(other)), ThemeMode::System) << other;
    }
    ThemeMode mode = ThemeMode::System;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        mode = nextThemeMode(mode);
        names << themeModeName(mode);
    }
    EXPECT_EQ(names, QStringList({"light", "dark", "system"}));
    for (const auto m : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        EXPECT_EQ(themeModeFromString(themeModeName(m)), m);
    }
}

TEST(Theme, PaletteAndStyleSheetFollowTokens) {
    for (const auto brightness : {ThemeBrightness::Light, ThemeBrightness::Dark}) {
        const TidewickTheme theme = buildTidewickTheme(brightness);
        const TidewickTokens& t = theme.tokens;
        EXPECT_EQ(t, TidewickTokens::forBrightness(brightness));
        EXPECT_EQ(theme.palette.color(QPalette::Window), t.background);
        EXPECT_EQ(theme.palette.color(QPalette::Base), t.surface);
        EXPECT_EQ(theme.palette.color(QPalette::WindowText), t.textPrimary);
        EXPECT_EQ(theme.palette.color(QPalette::Highlight), t.accent);
        EXPECT_EQ(theme.palette.color(QPalette::HighlightedText), QColor(Qt::white));
        EXPECT_EQ(theme.palette.color(QPalette::Link), t.accent);
        EXPECT_EQ(theme.palette.color(QPalette::Mid), t.border);
        // Every placeholder was replaced, and the shared button rules are part of the sheet.
        EXPECT_FALSE(theme.styleSheet.contains(u'%')) << theme.styleSheet.toStdString();
        EXPECT_TRUE(theme.styleSheet.contains(twPrimaryFilledButtonStyle(t)));
        EXPECT_TRUE(theme.styleSheet.contains(twCompactOutlinedButtonStyle(t)));
        EXPECT_TRUE(theme.styleSheet.contains(cssColor(t.accent)));
    }
    EXPECT_NE(buildTidewickTheme(ThemeBrightness::Light).styleSheet,
              buildTidewickTheme(ThemeBrightness::Dark).styleSheet);
}

TEST(Theme, TokensOfNearestThemedAncestor) {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* leaf = new QPushButton(inner);
    applyTidewickTheme(&outer, buildTidewickTheme(ThemeBrightness::Dark));
    EXPECT_EQ(TidewickTokens::of(leaf), TidewickTokens::dark());
    applyTidewickTheme(inner, buildTidewickTheme(ThemeBrightness::Light));
    EXPECT_EQ(TidewickTokens::of(leaf), TidewickTokens::light());
    EXPECT_EQ(TidewickTokens::of(&outer), TidewickTokens::dark());
}

TEST(Theme, ApplicationThemeReachesEveryWidget) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    applyTidewickTheme(app, buildTidewickTheme(ThemeBrightness::Dark));
    QWidget loose;
    EXPECT_EQ(TidewickTokens::of(&loose), TidewickTokens::dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), TidewickTokens::dark().background);
    applyTidewickTheme(app, buildTidewickTheme(ThemeBrightness::Light));
    EXPECT_EQ(TidewickTokens::of(&loose), TidewickTokens::light());
    EXPECT_EQ(brightnessFor(ThemeMode::Dark), ThemeBrightness::Dark);
    EXPECT_EQ(brightnessFor(ThemeMode::Light), ThemeBrightness::Light);
    app->setStyleSheet(QString());
}

TEST(Theme, ChangeCrossFadesOverTheWindow) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    int applied = 0;
    crossFadeThemeChange(
        &window, [&] { ++applied; }, 200);
    EXPECT_EQ(applied, 1);
    // The old frame lies on top as a picture and goes once the fade is over.
    auto overlays = window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.first()->geometry(), window.rect());
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); },
        tidewick::test::kPatienceMs));
    // A hidden window just changes.
    window.hide();
    crossFadeThemeChange(
        &window, [&] { ++applied; }, 200);
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}
