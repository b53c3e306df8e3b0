/*
 * Checks the theme from its colour values up to the widgets that show it. Token and tone tables
 * are compared as exact ARGB numbers, then blended with lerp; built themes are checked for a
 * palette and style sheet that follow those tokens. Later tests put a theme on a widget or on the
 * application and read it back with TidewickTokens::of, which shows how it is inherited. Themes
 * applied to the application are process-wide state, so that test clears the style sheet when it
 * ends. The last test drives the cross-fade and needs a running event loop.
 */
#include "test_support.h"
#include "ui/kit/controls.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"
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
    // rgba() packs a colour as 0xAARRGGBB, so the leading FF in each expected number also checks
    // that the token is fully opaque.
    for (const auto& [l, lv, d, dv] : rows) {
        EXPECT_EQ(l.rgba(), lv);
        EXPECT_EQ(d.rgba(), dv);
    }
}

TEST(Theme, LerpBlendsEveryToken) {
    const auto a = TidewickTokens::light();
    const auto b = TidewickTokens::dark();
    // The two ends are compared as whole token sets: a token that lerp forgot to blend would keep
    // one side's value and fail at the other end wherever light and dark differ.
    EXPECT_EQ(TidewickTokens::lerp(a, b, 0.0), a);
    EXPECT_EQ(TidewickTokens::lerp(a, b, 1.0), b);
    const auto mid = TidewickTokens::lerp(a, b, 0.5);
    // White and 0xFF181C24 meet half-way.
    EXPECT_NEAR(mid.surface.red(), (255 + 0x18) / 2, 1);
    // The tolerance of 1 absorbs rounding of halves: danger's green is (28 + 113) / 2 = 70.5,
    // which the integer division here makes 70, so a lerp that rounds up to 71 passes as well.
    EXPECT_NEAR(mid.accent.blue(), (0xEB + 0xFF) / 2, 1);
    EXPECT_NEAR(mid.danger.green(), (0x1C + 0x71) / 2, 1);
}

TEST(Theme, ToneValuesInBothThemes) {
    const TidewickTones light = TidewickTones::light();
    const TidewickTones dark = TidewickTones::dark();
    struct Row {
        ThemeTone tone;
        // A pointer to member lets each row name the field that color() has to return for its
        // tone, so the loop can compare the lookup with the field itself and not only with a
        // number.
        QColor TidewickTones::*member;
        quint32 light;
        quint32 dark;
    };
    const Row rows[] = {
        {ThemeTone::OnAccent, &TidewickTones::onAccent, 0xFFFFFFFF, 0xFFFFFFFF},
        {ThemeTone::Success, &TidewickTones::success, 0xFF059669, 0xFF059669},
        {ThemeTone::Warning, &TidewickTones::warning, 0xFFD97706, 0xFFD97706},
        {ThemeTone::Info, &TidewickTones::info, 0xFF0891B2, 0xFF0891B2},
        {ThemeTone::Alert, &TidewickTones::alert, 0xFFDC2626, 0xFFDC2626},
        {ThemeTone::Positive, &TidewickTones::positive, 0xFF16A34A, 0xFF16A34A},
        {ThemeTone::Highlight, &TidewickTones::highlight, 0xFF7C3AED, 0xFFC084FC},
        {ThemeTone::Blue, &TidewickTones::blue, 0xFF2563EB, 0xFF2563EB},
        {ThemeTone::Emerald, &TidewickTones::emerald, 0xFF059669, 0xFF059669},
        {ThemeTone::Amber, &TidewickTones::amber, 0xFFD97706, 0xFFD97706},
        {ThemeTone::Violet, &TidewickTones::violet, 0xFF7C3AED, 0xFF7C3AED},
        {ThemeTone::Pink, &TidewickTones::pink, 0xFFDB2777, 0xFFDB2777},
        {ThemeTone::Cyan, &TidewickTones::cyan, 0xFF0891B2, 0xFF0891B2},
        {ThemeTone::Orange, &TidewickTones::orange, 0xFFEA580C, 0xFFEA580C},
        {ThemeTone::Purple, &TidewickTones::purple, 0xFF9333EA, 0xFF9333EA},
        {ThemeTone::Indigo, &TidewickTones::indigo, 0xFF6366F1, 0xFF6366F1},
        {ThemeTone::MessageDone, &TidewickTones::messageDone, 0xFF388E3C, 0xFF388E3C},
        {ThemeTone::MessageCopied, &TidewickTones::messageCopied, 0xFF1976D2, 0xFF1976D2},
        {ThemeTone::MessageProcessing, &TidewickTones::messageProcessing, 0xFFF57C00, 0xFFF57C00},
        {ThemeTone::WeChat, &TidewickTones::weChat, 0xFF07A35A, 0xFF07A35A},
    };
    // A tone added to the count without a row here stops the test, so the table has to grow
    // together with the enum.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kThemeToneCount));
    for (const Row& row : rows) {
        const int i = static_cast<int>(row.tone);
        // The name reaches its own member, with the value the screens have always shown.
        EXPECT_EQ(light.color(row.tone), light.*row.member) << i;
        EXPECT_EQ(dark.color(row.tone), dark.*row.member) << i;
        EXPECT_EQ(light.color(row.tone).rgba(), row.light) << i;
        EXPECT_EQ(dark.color(row.tone).rgba(), row.dark) << i;
        // A tone resolves against the tokens it is painted with, and blends with them.
        EXPECT_EQ(ui::ToneColor(row.tone).resolve(TidewickTokens::dark()).rgba(), row.dark) << i;
        // Only Highlight differs between the themes, so it alone shows that tones really blend:
        // red goes from 124 to 192 and must come out near 158. For the other tones the check is
        // that blending leaves them unchanged.
        const QColor mid =
            TidewickTokens::lerp(TidewickTokens::light(), TidewickTokens::dark(), 0.5).tones.color(row.tone);
        EXPECT_NEAR(mid.red(), (qRed(row.light) + qRed(row.dark)) / 2, 1) << i;
        EXPECT_NEAR(mid.blue(), (qBlue(row.light) + qBlue(row.dark)) / 2, 1) << i;
    }
    // The token sets must carry these same tones, since widgets reach tones through their tokens.
    EXPECT_EQ(TidewickTokens::light().tones, light);
    EXPECT_EQ(TidewickTokens::dark().tones, dark);
}

TEST(Theme, LabelsTakeTheirLookFromTheTextStyle) {
    QWidget parent;
    // The theme goes on the parent before any label is made, because the toned label at the end
    // takes its colour from it.
    applyTidewickTheme(&parent, buildTidewickTheme(ThemeBrightness::Dark));
    // A null role means that no twRole is expected. The pt sizes are fractional pixels at 96 dpi:
    // 9.375pt is 12.5 px and 10.125pt is 13.5 px.
    const struct {
        TextStyle style;
        const char* role;
        QString css;
    } rows[] = {
        {text::body, nullptr, u"font-size: 14px; font-weight: 400;"_qs},
        {text::cardTitle, nullptr, u"font-size: 16px; font-weight: 700;"_qs},
        {text::fieldLabel, "secondary", u"font-size: 9.375pt; font-weight: 500;"_qs},
        {text::caption, "secondary", u"font-size: 12px; font-weight: 400;"_qs},
        {text::value, nullptr, u"font-size: 20px; font-weight: 800;"_qs},
        {TextStyle{FontSize::Label, QFont::Bold, TextTone::Danger}, "danger",
         u"font-size: 10.125pt; font-weight: 700;"_qs},
        {TextStyle{FontSize::Heading, QFont::Bold, TextTone::Accent}, "accent",
         u"font-size: 18px; font-weight: 700;"_qs},
        {TextStyle{FontSize::Headline, QFont::Bold}, nullptr, u"font-size: 17px; font-weight: 700;"_qs},
    };
    for (const auto& row : rows) {
        // The text holds markup on purpose: with QLabel's default AutoText it would be shown as a
        // bold x, so plain text has to be set explicitly. The parent owns the labels and deletes
        // them.
        QLabel* label = ui::paneLabel(u"<b>x</b>"_qs, row.style, &parent);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->styleSheet(), row.css);
        // A property that was never set reads as an empty string, so one comparison serves rows
        // with and without a role.
        EXPECT_EQ(label->property("twRole").toString(), row.role ? QString::fromLatin1(row.role) : QString())
            << row.css.toStdString();
    }
    // In a tone's colour: resolved for the parent's theme, with no role that could override it.
    QLabel* toned =
        ui::paneLabel(u"1."_qs, TextStyle{FontSize::Label, QFont::Bold}, ThemeTone::Highlight, &parent);
    // 192, 132, 252 is 0xC084FC, the dark value of Highlight; the light one would give 124, 58,
    // 237.
    EXPECT_EQ(toned->styleSheet(),
              u"font-size: 10.125pt; font-weight: 700; color: rgba(192, 132, 252, 255);"_qs);
    EXPECT_FALSE(toned->property("twRole").isValid());
}

TEST(Theme, ModeNamesAndCycle) {
    EXPECT_EQ(themeModeFromString(QStringLiteral("light")), ThemeMode::Light);
    EXPECT_EQ(themeModeFromString(QStringLiteral("dark")), ThemeMode::Dark);
    // Matching is exact: another case, a leading space or a trailing newline is not trimmed or
    // corrected but falls back to System, as does an empty string.
    for (const char* other : {"system", "", "Dark", " light", "garbage\n"}) {
        EXPECT_EQ(themeModeFromString(QString::fromUtf8(other)), ThemeMode::System) << other;
    }
    ThemeMode mode = ThemeMode::System;
    QStringList names;
    // Three steps from System pass through each mode once and end where they began.
    for (int i = 0; i < 3; ++i) {
        mode = nextThemeMode(mode);
        names << themeModeName(mode);
    }
    EXPECT_EQ(names, QStringList({"light", "dark", "system"}));
    // The names must survive a round trip, so that a mode turned into text reads back as the same
    // mode.
    for (const auto m : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        EXPECT_EQ(themeModeFromString(themeModeName(m)), m);
    }
}

// The placeholder check below rejects any percent sign, so a rule that uses a literal % in the
// sheet would fail it too.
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
        // The button rules are searched for verbatim, so the sheet has to embed exactly what these
        // functions return for the same tokens.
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
    // Neither leaf nor inner has a theme of its own yet, so the lookup climbs two levels to outer.
    EXPECT_EQ(TidewickTokens::of(leaf), TidewickTokens::dark());
    applyTidewickTheme(inner, buildTidewickTheme(ThemeBrightness::Light));
    // The nearer theme wins once inner has one, although leaf itself was not touched; outer keeps
    // its own.
    EXPECT_EQ(TidewickTokens::of(leaf), TidewickTokens::light());
    EXPECT_EQ(TidewickTokens::of(&outer), TidewickTokens::dark());
}

TEST(Theme, ApplicationThemeReachesEveryWidget) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    applyTidewickTheme(app, buildTidewickTheme(ThemeBrightness::Dark));
    // This parentless widget is made after the dark theme and before the light one, so it covers
    // both a new widget and one that already exists when the theme changes.
    QWidget loose;
    EXPECT_EQ(TidewickTokens::of(&loose), TidewickTokens::dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), TidewickTokens::dark().background);
    applyTidewickTheme(app, buildTidewickTheme(ThemeBrightness::Light));
    EXPECT_EQ(TidewickTokens::of(&loose), TidewickTokens::light());
    EXPECT_EQ(brightnessFor(ThemeMode::Dark), ThemeBrightness::Dark);
    EXPECT_EQ(brightnessFor(ThemeMode::Light), ThemeBrightness::Light);
    // The application object outlives this test, so its style sheet is removed before other tests
    // create widgets.
    app->setStyleSheet(QString());
}

TEST(Theme, ChangeCrossFadesOverTheWindow) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    int applied = 0;
    crossFadeThemeChange(
        &window, [&] { ++applied; }, 200);
    // No events have run since the call, so this shows that the change is applied synchronously,
    // exactly once, and not at the end of the fade.
    EXPECT_EQ(applied, 1);
    // The old frame lies on top as a picture and goes once the fade is over.
    auto overlays = window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // An assertion, because first() below must not be called on an empty list.
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.first()->geometry(), window.rect());
    // Waiting runs the event loop, which the fade needs to advance and the overlay needs to be
    // removed.
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); },
        tidewick::test::kPatienceMs));
    // A hidden window just changes.
    window.hide();
    crossFadeThemeChange(
        &window, [&] { ++applied; }, 200);
    // The counter goes from 1 to 2 at once, and no overlay is left behind to wait for.
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}
