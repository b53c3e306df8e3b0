#include "ui/panes/help/help_pane.h"

#include "ui/kit/badge.h"
#include "ui/kit/cards.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/tone_color.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::Icon;

namespace {

// A wrapped paragraph whose lines are `lineHeight` times the font size apart (rich text only for the
// line height; the text itself is escaped).
QLabel* paragraph(const QString& text, TextStyle style, double lineHeight, QWidget* parent) {
    const double px = fontPx(style.size);
    auto* label = ui::paneLabel(QString(), style, parent);
    label->setObjectName(u"helpParagraph"_s);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setText(
        u"<div style=\"line-height:%1px\">%2</div>"_s.arg(qRound(px * lineHeight)).arg(text.toHtmlEscaped()));
    label->setAccessibleName(text);
    return label;
}

QWidget* introCard(QWidget* parent) {
    auto* card = ui::paneCard(parent);
    card->setObjectName(u"helpIntroCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new ui::Badge(ui::Icon::Info, ui::ToneColor::Token::Accent, 40, 22, 10, 0.12, card));
    auto* title = ui::paneLabel(u"潮汐灯芯是什么？"_s, TextStyle{FontSize::Title, QFont::ExtraBold}, card);
    title->setObjectName(u"helpTitle"_s);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addWidget(paragraph(
        u"潮汐灯芯（输入中转器）让你用手机发送端 App 发送文字，一键送到电脑桌面、命令行工具或另一台手机。"
        u"适合日常办公、多设备协作、临时传地址/验证码等场景，减少复制粘贴与窗口切换。"_s,
        text::body, 1.6, card));
    column->addWidget(
        paragraph(u"上手三步：① 登录发送端 → ② 生成匹配码并绑定接收端 → ③ 选择接收端并发送正文。"_s,
                  text::secondary, 1.5, card));
    return card;
}

struct HelpSection {
    ui::Icon icon;
    ThemeTone color;
    QString title;
    QStringList items;
};

QWidget* sectionCard(const HelpSection& section, QWidget* parent) {
    auto* card = ui::paneCard(parent);
    card->setObjectName(u"helpSectionCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new ui::Badge(section.icon, section.color, 36, 20, 9, 0.12, card));
    auto* title = ui::paneLabel(section.title, text::sectionTitle, card);
    title->setObjectName(u"helpSectionTitle"_s);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(4);
    // The numbers come from the position of the item.
    for (qsizetype i = 0; i < section.items.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* number =
            ui::paneLabel(u"%1."_s.arg(i + 1), TextStyle{FontSize::Label, QFont::Bold}, section.color, card);
        number->setObjectName(u"helpItemNumber"_s);
        number->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        row->addWidget(number, 0, Qt::AlignTop);
        auto* text = paragraph(section.items.at(i), TextStyle{FontSize::Label}, 1.5, card);
        text->setObjectName(u"helpItemText"_s);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return card;
}

} // namespace

HelpPane::HelpPane(QWidget* parent) : QWidget(parent) {
    setObjectName(u"helpPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, content, column] = ui::paneScrollColumn(this, QMargins(0, 0, 4, 0));
    column->addWidget(introCard(content));

    const HelpSection sections[] = {
        {ui::Icon::Smartphone,
         ThemeTone::Blue,
         u"手机端（发送端）怎么用"_s,
         {u"安装发送端 App 并登录。"_s, u"底部有「发送、接收、消息、我的」四个入口。"_s,
          u"在「接收」页生成匹配码，用于绑定电脑或手机接收端。"_s,
          u"在「发送」页输入正文、选择目标接收端，点击发送即可投递。"_s,
          u"可在「消息」页查看发送记录与送达状态。"_s}},
        {ui::Icon::Desktop,
         ThemeTone::Emerald,
         u"桌面版（本软件）怎么用"_s,
         {u"首次启动输入服务端地址与匹配码，完成接收端绑定。"_s,
          u"绑定成功后保持在线，发送端投递的内容会出现在「消息」页。"_s,
          u"支持自动写入剪贴板并模拟粘贴，也可切换为仅复制并用系统通知提醒手动粘贴。"_s,
          u"「下发」页可将文本或文件发送到手机端消息列表。"_s,
          u"关闭窗口会最小化到系统托盘，右键托盘可退出程序。"_s}},
        {ui::Icon::Terminal,
         ThemeTone::Violet,
         u"命令行版怎么用"_s,
         {u"从下载页获取对应系统的命令行接收端程序。"_s,
          u"首次运行同样输入匹配码完成绑定，之后以后台进程方式常驻。"_s,
          u"收到消息时写入系统剪贴板，并按配置模拟粘贴快捷键或提示手动粘贴。"_s,
          u"适合服务器、远程桌面或习惯终端操作的用户。"_s, u"Windows / macOS / Linux 均提供构建版本。"_s}},
    };
    for (const HelpSection& section : sections) {
        column->addWidget(sectionCard(section, content));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

} // namespace tidewick::panes
