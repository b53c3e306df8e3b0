// The downlink pane against the stand-in service (and a scripted server for plans it never has).

#include "panes_b_support.h"

#include "downlink_parts.h"
#include "screenshot.h"

#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/pager.h"
#include "ui/kit/toggle_switch.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

using panes::DownlinkPane;
using panes::DownlinkTile;

struct DownlinkView {
    TestUiSeams seams;
    PaneHost host;
    DownlinkPane* pane = nullptr;
    // The pane works on the caller's controller, which therefore has to outlive this view. Passing
    // the same drafts to a second view imitates leaving the pane and coming back.
    explicit DownlinkView(ReceiverController& c, std::shared_ptr<PaneDrafts> drafts = nullptr) {
        pane = host.hold(new DownlinkPane(c, seams, std::move(drafts)));
    }
    // Gives an empty string while nothing has been shown, so waits can poll it from the start;
    // last() on an empty list would not be valid.
    QString lastSnack() const {
        return seams.snackBars().isEmpty() ? QString() : seams.snackBars().last().text;
    }
};

// Matches by prefix, so "/api/agent" also counts the mobile-inbox requests beneath it. The method
// must match exactly.
int requestsTo(const devservice::DevService& service, const QByteArray& method, const QString& prefix) {
    int n = 0;
    for (const devservice::RequestRecord& r : service.requests()) {
        if (r.method == method && r.path.startsWith(prefix)) {
            ++n;
        }
    }
    return n;
}

TEST(DownlinkPane, NotRegisteredShowsTheAmberHintAndTheServiceRefusesTheSend) {
    Service s;
    Receiver r(s.url(), /*paired=*/false);
    DownlinkView v(r.c);

    EXPECT_FALSE(historyCard(v.pane)->isVisible());
    EXPECT_FALSE(noticeCard(v.pane)->isVisible());
    EXPECT_FALSE(aiCard(v.pane)->isVisible());
    EXPECT_EQ(hintText(v.pane), u"请先在首页完成接收端绑定。"_s);
    EXPECT_EQ(v.pane->hintColor(), QColor::fromRgba(0xFFD97706));
    EXPECT_TRUE(sendButton(v.pane)->isEnabled());
    EXPECT_TRUE(uploadButton(v.pane)->isEnabled());
    EXPECT_FALSE(counter(v.pane)->isVisible());

    click(sendButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), u"请输入要下发的正文"_s);

    typeText(textField(v.pane), u"你好"_s);
    click(sendButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 2; }));
    EXPECT_EQ(v.lastSnack(), u"请先完成接收端绑定"_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.txt"_s);
    ASSERT_TRUE(writeFile(path, "data"));
    v.seams.queueFile(path);
    click(uploadButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 3; }));
    EXPECT_EQ(v.lastSnack(), u"请先完成接收端绑定"_s);
    EXPECT_EQ(requestsTo(s.service, "POST", u"/api/agent"_s), 0);
}

TEST(DownlinkPane, WhileTheMembershipLoadsBothControlsAreLockedAndTheNoticeSaysSo) {
    Service s;
    Receiver r(s.url());
    s.service.delayNext(u"/api/membership/plans"_s, 1, 800);
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return r.c.membershipFeature().loading(); }));
    settle();
    EXPECT_TRUE(noticeCard(v.pane)->isVisible());
    EXPECT_EQ(noticeTitle(v.pane)->text(), u"正在加载会员信息…"_s);
    EXPECT_TRUE(noticeLines(v.pane).isEmpty());
    EXPECT_FALSE(sendButton(v.pane)->isEnabled());
    EXPECT_FALSE(uploadButton(v.pane)->isEnabled());
    EXPECT_FALSE(textField(v.pane)->isEnabled());

    // The default plan grants both: the notice goes away and the controls open.
    ASSERT_TRUE(waitUntil(
        [&] { return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading(); },
        tidewick::test::kPatienceMs));
    settle();
    EXPECT_FALSE(noticeCard(v.pane)->isVisible());
    EXPECT_TRUE(sendButton(v.pane)->isEnabled());
    EXPECT_TRUE(uploadButton(v.pane)->isEnabled());
    // Medium includes AI optimisation: the card shows up and reads the settings at once (never
    // offering to save values that were not read).
    EXPECT_TRUE(aiCard(v.pane)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(v.pane); }));
}

// A membership that could not be loaded is not the free plan: the notice says it is unknown and
// offers a retry, which brings the account's own plan.
TEST(DownlinkPane, AFailedMembershipLoadSaysSoOffersARetryAndLocksBoth) {
    Service s;
    Receiver r(s.url());
    s.service.failNext(u"/api/membership/plans"_s, 1, 500);
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil(
        [&] { return r.c.membershipFeature().error().has_value() && !r.c.membershipFeature().loading(); }));
    settle();
    auto* retry = namedPart<QPushButton>(v.pane, u"downlinkNoticeRetry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(noticeTitle(v.pane)->text(), u"会员信息加载失败"_s);
    EXPECT_EQ(noticeLines(v.pane),
              QStringList({u"暂时无法确认当前方案的下发权益：服务暂时不可用"_s, u"请检查网络后重试。"_s}));
    EXPECT_TRUE(retry->isVisibleTo(v.pane));
    v.pane->resize(900, 700);
    EXPECT_FALSE(saveScreenshot(v.pane, u"downlink_membership_unknown"_s).isEmpty());
    EXPECT_FALSE(sendButton(v.pane)->isEnabled());
    EXPECT_FALSE(uploadButton(v.pane)->isEnabled());

    retry->click();
    ASSERT_TRUE(waitUntil(
        [&] { return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading(); }));
    settle();
    EXPECT_FALSE(retry->isVisibleTo(v.pane));
    EXPECT_NE(noticeTitle(v.pane)->text(), u"会员信息加载失败"_s);
    for (const QString& line : noticeLines(v.pane)) {
        EXPECT_FALSE(line.contains(u"无法确认"_s)) << line.toStdString();
    }
}

// allowDownlink true, allowUpload false, a body limit of 100.
struct TextOnlyPlan {
    // In both helpers the first flag stands for uploads and the second for text downlink, so
    // false, true gives a text-only plan. The member order matters: the receiver needs the
    // account's address, the view needs the receiver's controller, and destruction runs the other
    // way round.
    ScriptedAccount account{{planJson(u"free"_s, u"免费版"_s, 0, 0, false, false),
                             planJson(u"basic"_s, u"文本版"_s, 990, 0, false, true, 100)},
                            membershipJson(u"basic"_s, u"文本版"_s, false, true, 100)};
    Receiver r{account.url()};
    DownlinkView v{r.c};
    TextOnlyPlan() {
        // EXPECT is used because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([&] {
            return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading();
        }));
        settle();
    }
};

TEST(DownlinkPane, TextOnlyPlanLocksTheUploadAndNamesOnlyThatLine) {
    TextOnlyPlan t;
    EXPECT_TRUE(noticeCard(t.v.pane)->isVisible());
    EXPECT_EQ(noticeLines(t.v.pane),
              QStringList({u"当前方案（文本版）不支持上传文件下发。"_s,
                           u"可在「会员」页查看方案对比，或通过手机发送端升级会员。"_s}));
    EXPECT_TRUE(sendButton(t.v.pane)->isEnabled());
    EXPECT_FALSE(uploadButton(t.v.pane)->isEnabled());
    EXPECT_FALSE(aiCard(t.v.pane)->isVisible());
    // The pane's own check refuses an upload without asking for a file.
    runTask(t.v.pane->pickAndUpload());
    EXPECT_EQ(t.v.lastSnack(), u"当前会员方案不支持上传文件下发，请升级会员"_s);
    EXPECT_TRUE(t.v.seams.fileRequests().isEmpty());
}

TEST(DownlinkPane, BodyLimitCounterTurnsAmberAt85AndRefusesThe101stCharacter) {
    TextOnlyPlan t;
    auto* field = textField(t.v.pane);
    QLabel* const counter = test::counter(t.v.pane);
    ASSERT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->text(), u"0 / 100 字"_s);
    const auto tone = [&] {
        return static_cast<DownlinkPane::CounterTone>(counter->property("tone").toInt());
    };

    field->setFocus();
    QTest::keyClicks(field, QString(84, u'a'));
    EXPECT_EQ(counter->text(), u"84 / 100 字"_s);
    EXPECT_EQ(tone(), DownlinkPane::CounterTone::Normal);
    QTest::keyClicks(field, u"b"_s);
    EXPECT_EQ(counter->text(), u"85 / 100 字"_s);
    EXPECT_EQ(tone(), DownlinkPane::CounterTone::Warning);
    EXPECT_TRUE(counter->styleSheet().contains(u"rgba(217, 119, 6, 255)"_s))
        << counter->styleSheet().toStdString();
    QTest::keyClicks(field, QString(15, u'c'));
    EXPECT_EQ(counter->text(), u"100 / 100 字"_s);
    EXPECT_EQ(tone(), DownlinkPane::CounterTone::Warning);
    QTest::keyClicks(field, u"d"_s);
    EXPECT_EQ(field->toPlainText().size(), 100);
    EXPECT_FALSE(field->toPlainText().contains(u'd'));

    // Pasted text is cut to what fits; a character of several code points counts once.
    field->clear();
    QTest::keyClicks(field, QString(95, u'x'));
    QGuiApplication::clipboard()->setText(QString(3, u'y') + u"e\u0301\u0301"_s + u"👍🏽"_s + u"zzzz"_s);
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(panes::graphemeCount(field->toPlainText()), 100);
    EXPECT_TRUE(field->toPlainText().endsWith(u"yyye\u0301\u0301👍🏽"_s))
        << field->toPlainText().toStdString();
    EXPECT_EQ(counter->text(), u"100 / 100 字"_s);
}

TEST(DownlinkPane, CounterToneRule) {
    using T = DownlinkPane::CounterTone;
    // The expected values fit a warning threshold of 85 percent rounded down: a limit of 10 gives
    // 8.5, so 8 warns and 7 does not, and a limit of 20 gives 17, so 16 is still normal. Over
    // starts only past the limit. A limit of 0 has no threshold and stays normal.
    const struct {
        int count;
        qint64 limit;
        T tone;
    } cases[] = {{0, 0, T::Normal},      {84, 100, T::Normal}, {85, 100, T::Warning},
                 {100, 100, T::Warning}, {101, 100, T::Over},  {7, 10, T::Normal},
                 {8, 10, T::Warning},    {16, 20, T::Normal},  {17, 20, T::Warning}};
    for (const auto& c : cases) {
        EXPECT_EQ(DownlinkPane::counterTone(c.count, c.limit), c.tone) << c.count << " / " << c.limit;
    }
}

TEST(DownlinkPane, CtrlEnterSendsTheTrimmedTextAndEnterAloneBreaksTheLine) {
    Service s;
    Receiver r(s.url());
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil(
        [&] { return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading(); }));
    settle();
    auto* field = textField(v.pane);
    field->setFocus();
    typeText(field, u"  第一行"_s);
    QTest::keyClick(field, Qt::Key_Return);
    typeText(field, u"第二行  "_s);
    EXPECT_EQ(field->toPlainText(), u"  第一行\n第二行  "_s);

    // Shift held: no send.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(requestsTo(s.service, "POST", u"/api/agent/mobile-inbox"_s), 0);

    s.service.delayNext(u"/api/agent/mobile-inbox"_s, 1, 400);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return r.c.downlinkFeature().downlinkBusy(); }));
    settle();
    EXPECT_FALSE(sendButton(v.pane)->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    // Ctrl+Enter while busy does nothing.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"已下发到手机"_s; }));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    const QList<devservice::InboxItem> inbox = s.service.inboxItems(kTerminal);
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox.first().body, u"第一行\n第二行"_s);
    EXPECT_EQ(requestsTo(s.service, "POST", u"/api/agent/mobile-inbox"_s), 1);

    // The history shows page 1 with the new item.
    ASSERT_TRUE(waitUntil([&] { return tiles(v.pane).size() == 1; }));
    EXPECT_EQ(tiles(v.pane).first()->mainText(), u"第一行\n第二行"_s);
    EXPECT_EQ(pager(v.pane)->pageText(), u"1 / 1"_s);
    ASSERT_NE(copyButton(tiles(v.pane).first()), nullptr);
    EXPECT_EQ(openButton(tiles(v.pane).first()), nullptr);
}

TEST(DownlinkPane, FileItemsShowLinkActionsOnlyWithALink) {
    Service s;
    devservice::InboxItem bare;
    bare.terminalId = kTerminal;
    bare.contentType = u"file"_s;
    bare.fileName = u"无链接.pdf"_s;
    bare.createdAt = 1741309500;
    s.service.addInboxItem(bare);
    devservice::InboxItem linked = bare;
    linked.fileName = u"报告.pdf"_s;
    linked.fileSize = 1572864;
    linked.downloadUrl = u"  https://files.example.test/r.pdf  "_s;
    s.service.addInboxItem(linked);
    Receiver r(s.url());
    UrlRecorder urls;
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return tiles(v.pane).size() == 2; }));
    settle(); // new rows are shown by a queued call

    DownlinkTile* withLink = tiles(v.pane).at(0);
    DownlinkTile* without = tiles(v.pane).at(1);
    EXPECT_EQ(without->mainText(), u"无链接.pdf"_s);
    EXPECT_EQ(openButton(without), nullptr);
    EXPECT_EQ(copyLinkButton(without), nullptr);
    EXPECT_EQ(copyButton(without), nullptr);
    EXPECT_NE(deleteButton(without), nullptr);
    EXPECT_TRUE(without->sizeText().isEmpty());

    EXPECT_EQ(withLink->sizeText(), u"1.5MB"_s);
    EXPECT_EQ(openButton(withLink)->toolTip(), u"打开下载链接"_s);
    EXPECT_EQ(copyLinkButton(withLink)->toolTip(), u"复制下载链接"_s);
    click(openButton(withLink));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(u"https://files.example.test/r.pdf"_s));
    click(copyLinkButton(withLink));
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"下载链接已复制"_s; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://files.example.test/r.pdf"_s);
}

TEST(DownlinkPane, DeleteAsksFirstAndOnlyYesDeletes) {
    Service s;
    devservice::InboxItem item;
    item.terminalId = kTerminal;
    item.body = u"要删除的文本"_s;
    item.createdAt = 1741309500;
    s.service.addInboxItem(item);
    Receiver r(s.url());
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return tiles(v.pane).size() == 1; }));
    settle(); // new rows are shown by a queued call

    v.seams.queueConfirm(false);
    click(deleteButton(tiles(v.pane).first()));
    ASSERT_EQ(v.seams.confirmRequests().size(), 1);
    EXPECT_EQ(v.seams.confirmRequests().first().title, u"删除下发记录"_s);
    EXPECT_EQ(v.seams.confirmRequests().first().text, u"确定从服务端删除这条下发记录吗？此操作不可恢复。"_s);
    EXPECT_EQ(v.seams.confirmRequests().first().confirmLabel, u"删除"_s);
    QTest::qWait(50);
    EXPECT_EQ(requestsTo(s.service, "DELETE", u"/api/agent/mobile-inbox"_s), 0);

    v.seams.queueConfirm(true);
    click(deleteButton(tiles(v.pane).first()));
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"已删除下发记录"_s; }));
    EXPECT_EQ(requestsTo(s.service, "DELETE", u"/api/agent/mobile-inbox"_s), 1);
    EXPECT_TRUE(s.service.inboxItems(kTerminal).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return tiles(v.pane).isEmpty(); }));
    settle();
    EXPECT_TRUE(emptyState(v.pane)->isVisible());
}

TEST(DownlinkPane, UploadGoesThroughTheFileDialogSeam) {
    Service s;
    Receiver r(s.url());
    const auto drafts = std::make_shared<PaneDrafts>();
    DownlinkView v(r.c, drafts);
    ASSERT_TRUE(waitUntil(
        [&] { return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading(); }));
    settle();

    v.seams.queueFile(std::nullopt);
    click(uploadButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.fileRequests().size() == 1; }));
    QTest::qWait(50); // a snack-bar message, if any, would have come by now
    EXPECT_TRUE(v.seams.snackBars().isEmpty());
    // The first dialog starts in the documents (or home) folder, never the working directory.
    EXPECT_EQ(v.seams.fileRequests()[0].directory, defaultFileDialogFolder());
    EXPECT_FALSE(v.seams.fileRequests()[0].directory.isEmpty());

    v.seams.queueFile(QString());
    click(uploadButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), u"无法读取所选文件"_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"照片.png"_s);
    ASSERT_TRUE(writeFile(path, QByteArray(3000, 'p')));
    v.seams.queueFile(path);
    click(uploadButton(v.pane));
    ASSERT_TRUE(
        waitUntil([&] { return v.lastSnack() == u"文件已下发到手机"_s; }, tidewick::test::kPatienceMs));
    const QList<devservice::InboxItem> inbox = s.service.inboxItems(kTerminal);
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox.first().fileName, u"照片.png"_s);
    EXPECT_EQ(inbox.first().fileSize, 3000);

    // The next dialog starts where that file was found, also in a pane made again.
    DownlinkView again(r.c, drafts);
    ASSERT_TRUE(waitUntil([&] { return uploadButton(again.pane)->isEnabled(); }));
    again.seams.queueFile(std::nullopt);
    click(uploadButton(again.pane));
    ASSERT_TRUE(waitUntil([&] { return again.seams.fileRequests().size() == 1; }));
    EXPECT_EQ(again.seams.fileRequests()[0].directory, dir.path());
}

TEST(FileDialogs, StartInARememberedFolderOnlyWhileItIsThere) {
    QTemporaryDir dir;
    const std::pair<QString, QString> cases[] = {
        {dir.path(), dir.path()},
        {dir.filePath(u"gone"_s), defaultFileDialogFolder()},
        {u"."_s, defaultFileDialogFolder()},
        {QString(), defaultFileDialogFolder()},
    };
    for (const auto& [remembered, start] : cases) {
        EXPECT_EQ(fileDialogStartFolder(remembered), start) << remembered.toStdString();
    }
    EXPECT_TRUE(QFileInfo(defaultFileDialogFolder()).isDir());
}

TEST(DownlinkPane, NoAICardWithoutAIAndTheSettingsLoadOnTheNextVisit) {
    Service s;
    ASSERT_TRUE(s.service.setPlan(u"basic"_s));
    {
        Receiver r(s.url());
        DownlinkView v(r.c);
        ASSERT_TRUE(waitUntil([&] {
            return r.c.membershipFeature().status().has_value() && !r.c.membershipFeature().loading();
        }));
        settle();
        EXPECT_FALSE(aiCard(v.pane)->isVisible());
        // No card, no gap: the send card is the first thing in the list.
        auto* sendCard = v.pane->findChild<QWidget*>(u"downlinkSendCard"_s);
        ASSERT_NE(sendCard, nullptr);
        EXPECT_EQ(sendCard->y(), 0);
    }
    ASSERT_TRUE(s.service.setPlan(u"medium"_s));
    Receiver r(s.url());
    runTask(r.c.membershipFeature().load());
    ASSERT_TRUE(r.c.canUseAIOptimize());
    DownlinkView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(v.pane); }));
    settle();
    EXPECT_TRUE(aiCard(v.pane)->isVisible());
    EXPECT_FALSE(aiProgress(v.pane)->isVisible());

    // Switch on, pick nothing, enter a key and save.
    aiSwitch(v.pane)->toggle()->click();
    settle();
    EXPECT_TRUE(aiEnabled(v.pane));
    EXPECT_TRUE(apiKeyField(v.pane)->isVisible());
    EXPECT_EQ(apiKeyField(v.pane)->echoMode(), QLineEdit::Password);
    QTest::keyClicks(apiKeyField(v.pane), u"  sk-123  "_s);
    click(saveAIButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"AI 语义校正配置已保存"_s; }));
    // The service holds the key now; a blank field keeps it there.
    EXPECT_TRUE(apiKeyField(v.pane)->text().isEmpty());
    const auto terminal = s.service.terminal(kTerminal);
    ASSERT_TRUE(terminal.has_value());
    EXPECT_TRUE(terminal->aiOptimizeEnabled);
    EXPECT_TRUE(terminal->aiApiKeySet);
}

// A plan with AI (and downlink) on a scripted server; the AI settings say: off, provider 3,
// semantic-friendly on.
struct AIAccount {
    ScriptedAccount account{{planJson(u"medium"_s, u"专业版"_s, 1990, 0, true, true, 500, 1000)},
                            membershipJson(u"medium"_s, u"专业版"_s, true, true, 500, 1000)};
    // A pointer, because the receiver is to be created only after the constructor has scripted the
    // settings answers. It is declared after the account, whose address it uses, and so is
    // destroyed before it.
    std::unique_ptr<Receiver> r;
    AIAccount() {
        ScriptedServer& server = account.server;
        server.answerJson("GET", u"/api/agent/ai-providers"_s, 200,
                          R"({"providers":[{"id":3,"provider_name":"甲"},{"id":4,"provider_name":"乙"}]})");
        server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, terminal);
        // Saving goes to the same path as reading, with another method. This answer repeats the
        // stored values whatever the request contained.
        server.answerJson("PATCH", u"/api/agent/terminal-config"_s, 200, terminal);
        r = std::make_unique<Receiver>(account.url(), true, patientTimings());
        runTask(r->c.membershipFeature().load());
        EXPECT_TRUE(r->c.canUseAIOptimize());
    }
    ScriptedServer& server() { return account.server; }
    // Kept as a constant so that a test can replace the GET answer with a failure and later put
    // the same settings back.
    static constexpr const char* terminal =
        R"({"terminal":{"ai_optimize_enabled":false,"ai_provider_id":3,"ai_semantic_friendly":true}})";
};

TEST(DownlinkPane, AFailedLoadOfTheAISettingsSaysSoOffersARetryAndNeverASave) {
    AIAccount a;
    a.server().answerJson("GET", u"/api/agent/terminal-config"_s, 503, R"({"error":"配置暂不可用"})");
    DownlinkView v(a.r->c);
    ASSERT_TRUE(waitUntil([&] { return !aiFailureText(v.pane).isEmpty(); }));
    settle();
    EXPECT_EQ(aiFailureText(v.pane), u"未能读取当前 AI 配置：配置暂不可用"_s);
    EXPECT_TRUE(aiRetryButton(v.pane)->isVisible());
    EXPECT_FALSE(aiLoaded(v.pane));
    EXPECT_FALSE(aiProgress(v.pane)->isVisible());
    // Off, no provider, off are not the service's values: they cannot be saved.
    aiSwitch(v.pane)->toggle()->click();
    settle();
    EXPECT_TRUE(saveAIButton(v.pane)->isVisible());
    EXPECT_FALSE(saveAIButton(v.pane)->isEnabled());
    for (const ThemeBrightness b : {ThemeBrightness::Light, ThemeBrightness::Dark}) {
        useTheme(b);
        shoot(aiCard(v.pane),
              b == ThemeBrightness::Light ? u"downlink_ai_failed_light"_s : u"downlink_ai_failed_dark"_s);
    }
    useTheme(ThemeBrightness::Light);

    // The retry reads them; the switch the user turned on stays on, the rest is the service's.
    a.server().answerJson("GET", u"/api/agent/terminal-config"_s, 200, AIAccount::terminal);
    click(aiRetryButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(v.pane); }));
    settle();
    EXPECT_TRUE(aiFailureText(v.pane).isEmpty());
    EXPECT_TRUE(aiEnabled(v.pane));
    EXPECT_EQ(aiProviderId(v.pane), 3);
    EXPECT_TRUE(aiSemanticFriendly(v.pane));
    EXPECT_TRUE(saveAIButton(v.pane)->isEnabled());
    EXPECT_TRUE(a.server().requestsTo(u"/api/agent/terminal-config"_s).size() >= 2);
    for (const ScriptedRequest& req : a.server().requestsTo(u"/api/agent/terminal-config"_s)) {
        EXPECT_EQ(req.method, "GET"); // nothing was saved
    }
}

TEST(DownlinkPane, SwitchesChangedWhileTheSettingsLoadAreNotReplacedByTheAnswer) {
    AIAccount a;
    // The pane reloads the membership first; that answer waits until the user has acted.
    a.server().answer(
        "GET", u"/api/agent/membership"_s,
        {.body = membershipJson(u"medium"_s, u"专业版"_s, true, true, 500, 1000), .hold = true});
    DownlinkView v(a.r->c);
    ASSERT_TRUE(waitUntil([&] { return a.server().heldCount() == 1; }));
    settle();
    ASSERT_TRUE(aiCard(v.pane)->isVisible());
    EXPECT_TRUE(aiProgress(v.pane)->isVisible());
    EXPECT_FALSE(saveAIButton(v.pane)->isEnabled());
    aiSwitch(v.pane)->toggle()->click(); // on, where the service says off
    settle();
    ASSERT_TRUE(aiEnabled(v.pane));

    a.server().releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(v.pane); }));
    settle();
    EXPECT_TRUE(aiEnabled(v.pane));          // the user's
    EXPECT_EQ(aiProviderId(v.pane), 3);      // the service's
    EXPECT_TRUE(aiSemanticFriendly(v.pane)); // the service's
    EXPECT_TRUE(semanticSwitch(v.pane)->isChecked());
    EXPECT_EQ(providerBox(v.pane)->currentText(), u"甲"_s);
    click(saveAIButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"AI 语义校正配置已保存"_s; }));
    const QList<ScriptedRequest> patches = [&] {
        QList<ScriptedRequest> out;
        for (const ScriptedRequest& req : a.server().requestsTo(u"/api/agent/terminal-config"_s)) {
            if (req.method == "PATCH") {
                out.append(req);
            }
        }
        return out;
    }();
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().body,
              R"({"ai_optimize_enabled":true,"ai_provider_id":3,"ai_semantic_friendly":true})");
}

TEST(DownlinkPane, TypedTextAndKeyOutliveThePaneUntilSentOrSaved) {
    Service s;
    ASSERT_TRUE(s.service.setPlan(u"medium"_s));
    Receiver r(s.url(), true, patientTimings());
    runTask(r.c.membershipFeature().load());
    auto drafts = std::make_shared<PaneDrafts>();
    auto view = std::make_unique<DownlinkView>(r.c, drafts);
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(view->pane); }));
    settle();
    typeText(textField(view->pane), u"还没发的文字"_s);
    aiSwitch(view->pane)->toggle()->click();
    settle();
    QTest::keyClicks(apiKeyField(view->pane), u"sk-draft"_s);

    // Another pane and back: a new pane with the same drafts.
    view = std::make_unique<DownlinkView>(r.c, drafts);
    EXPECT_EQ(textField(view->pane)->toPlainText(), u"还没发的文字"_s);
    EXPECT_EQ(apiKeyField(view->pane)->text(), u"sk-draft"_s);

    // Saved: the key is with the service and leaves the field and the draft.
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(view->pane); }));
    settle();
    aiSwitch(view->pane)->toggle()->click();
    settle();
    click(saveAIButton(view->pane));
    ASSERT_TRUE(waitUntil([&] { return view->lastSnack() == u"AI 语义校正配置已保存"_s; }));
    EXPECT_TRUE(apiKeyField(view->pane)->text().isEmpty());
    EXPECT_TRUE(drafts->aiApiKey.isEmpty());
    EXPECT_TRUE(s.service.terminal(kTerminal)->aiApiKeySet);

    // Sent after the pane was left: the draft does not come back for a second send.
    s.service.delayNext(u"/api/agent/mobile-inbox"_s, 1, 2000);
    click(sendButton(view->pane));
    ASSERT_TRUE(r.c.downlinkFeature().downlinkBusy());
    view.reset();
    ASSERT_TRUE(waitUntil([&] { return !r.c.downlinkFeature().downlinkBusy(); }));
    EXPECT_TRUE(drafts->downlinkText.isEmpty());
    ASSERT_EQ(s.service.inboxItems(kTerminal).size(), 1);
    view = std::make_unique<DownlinkView>(r.c, drafts);
    EXPECT_TRUE(textField(view->pane)->toPlainText().isEmpty());

    // A failed send keeps the text. (The new pane reloads the membership first; the send waits.)
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(view->pane) && !r.c.membershipFeature().loading(); }));
    settle();
    typeText(textField(view->pane), u"再来一条"_s);
    s.service.failNext(u"/api/agent/mobile-inbox"_s, 1, 500, u"暂不可用"_s);
    click(sendButton(view->pane));
    ASSERT_TRUE(waitUntil([&] { return view->lastSnack() == u"暂不可用"_s; }));
    EXPECT_EQ(drafts->downlinkText, u"再来一条"_s);
}

} // namespace
} // namespace tidewick::test
