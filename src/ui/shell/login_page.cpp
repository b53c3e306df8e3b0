#include "ui/shell/login_page.h"

#include "core/detached.h"
#include "core/models.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/theme/tidewick_theme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tidewick {

namespace {

// The application's logo (the window icon, made from assets/icon/app_icon.png) with rounded corners.
class Logo final : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("enrollmentLogo"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius::control, radius::control);
        p.setClipPath(clip);
        const QIcon icon = QGuiApplication::windowIcon();
        const QPixmap pixmap = icon.pixmap(size(), devicePixelRatioF());
        if (!pixmap.isNull()) {
            p.drawPixmap(rect(), pixmap);
        } else {
            p.fillPath(clip, TidewickTokens::of(this).accent);
        }
    }
};

// Wrapped text with a line height of 1.6 times the font size, in the secondary text colour.
class SpacedText final : public QWidget {
public:
    SpacedText(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QString& text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(std::ceil(_lay(width, nullptr))); }
    QSize sizeHint() const override {
        const int w = fontMetrics().horizontalAdvance(_text);
        return {w, heightForWidth(w)};
    }
    // The height follows the width through heightForWidth; the minimum is one line.
    QSize minimumSizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(TidewickTokens::of(this).textSecondary);
        _lay(width(), &p);
    }

private:
    // Lays the text out at the width; draws it when given a painter. Answers the height.
    qreal _lay(int width, QPainter* painter) const {
        const qreal lineHeight =
            font().pixelSize() > 0 ? font().pixelSize() * 1.6 : fontMetrics().height() * 1.3;
        QTextLayout layout(_text, font());
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout.endLayout();
        if (painter) {
            layout.draw(painter, QPointF(0, 0));
        }
        return y;
    }

    QString _text;
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setProperty("twRole", QStringLiteral("secondary"));
    return label;
}

} // namespace

EnrollmentPage::EnrollmentPage(ReceiverController& controller, UiSeams* seams, QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams ? seams : &defaultUiSeams()) {
    setObjectName(QStringLiteral("enrollmentPage"));
    setProperty("twRole", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header bar.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("enrollmentHeader"));
    header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 20, 0);
    auto* headerTitle = new QLabel(header);
    headerTitle->setTextFormat(Qt::PlainText);
    headerTitle->setText(QStringLiteral("桌面接收端绑定"));
    headerTitle->setObjectName(QStringLiteral("enrollmentHeaderTitle"));
    headerTitle->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    headerRow->addWidget(headerTitle);
    headerRow->addStretch(1);
    outer->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setProperty("twRole", QStringLiteral("divider"));
    outer->addWidget(divider);

    // The card, centred, at most 560 px wide; it scrolls when the window is too low.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the fields and the button are the Tab stops
    auto* area = new QWidget(scroll);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(24, 32, 24, 32);
    auto* card = new QFrame(area);
    card->setObjectName(QStringLiteral("enrollmentCard"));
    card->setProperty("twRole", QStringLiteral("card"));
    card->setMaximumWidth(560);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 26, 28, 26);
    column->setSpacing(0);

    // 1. Logo and product name.
    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    brand->addWidget(new Logo(card));
    auto* product = new QLabel(card);
    product->setObjectName(QStringLiteral("enrollmentProductName"));
    product->setProperty("twRole", QStringLiteral("accent"));
    product->setTextFormat(Qt::RichText);
    product->setText(QStringLiteral(
        "<span style=\"font-size:18px; font-weight:800; letter-spacing:1.2px;\">潮汐灯芯</span>"));
    brand->addWidget(product);
    brand->addStretch(1);
    column->addLayout(brand);
    column->addSpacing(16);

    // 2. What to do.
    auto* intro = new SpacedText(QStringLiteral("首次启动请先输入服务端地址和发送端生成的匹配码。"), card);
    intro->setObjectName(QStringLiteral("enrollmentIntro"));
    column->addWidget(intro);
    column->addSpacing(14);

    // 3. Service address, filled once from the configuration.
    column->addWidget(caption(QStringLiteral("服务端地址"), card));
    column->addSpacing(6);
    _serverField = new QLineEdit(card);
    _serverField->setObjectName(QStringLiteral("serverUrlField"));
    _serverField->setPlaceholderText(defaultServerUrl());
    _serverField->setAccessibleName(QStringLiteral("服务端地址"));
    _serverField->setText(controller.config().serverUrl);
    _serverField->setCursorPosition(0);
    column->addWidget(_serverField);
    column->addSpacing(14);

    // 4. Pairing code, shown as typed.
    column->addWidget(caption(QStringLiteral("匹配码"), card));
    column->addSpacing(6);
    _codeField = new QLineEdit(card);
    _codeField->setObjectName(QStringLiteral("pairingCodeField"));
    _codeField->setPlaceholderText(QStringLiteral("输入发送端生成的匹配码"));
    _codeField->setAccessibleName(QStringLiteral("匹配码"));
    _codeField->setEchoMode(QLineEdit::Normal);
    column->addWidget(_codeField);
    column->addSpacing(14);

    // 5. Terminal identifier.
    _terminal = new QLabel(card);
    _terminal->setTextFormat(Qt::PlainText);
    _terminal->setObjectName(QStringLiteral("terminalIdLabel"));
    _terminal->setProperty("twRole", QStringLiteral("secondary"));
    _terminal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _terminal->setWordWrap(true);
    column->addWidget(_terminal);

    // 6. The controller's error, while there is one.
    _error = new QLabel(card);
    _error->setTextFormat(Qt::PlainText);
    _error->setObjectName(QStringLiteral("enrollmentError"));
    _error->setProperty("twRole", QStringLiteral("danger"));
    _error->setStyleSheet(QStringLiteral("font-weight: 700;"));
    _error->setWordWrap(true);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addSpacing(12);
    column->addWidget(_error);

    // 7. The button.
    column->addSpacing(18);
    _submit = new QPushButton(QStringLiteral("完成绑定"), card);
    _submit->setObjectName(QStringLiteral("enrollButton"));
    setTwButtonStyle(_submit, TwButtonStyle::PrimaryFilled);
    _submit->setAutoDefault(false);
    _submit->setDefault(false);
    _submit->setMinimumHeight(44);
    _submit->setCursor(Qt::PointingHandCursor);
    column->addWidget(_submit);
    connect(_submit, &QPushButton::clicked, this, [this] { startDetached(_submitPairing()); });

    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(card, 1000);
    centred->addStretch(1);
    areaColumn->addLayout(centred);
    areaColumn->addStretch(1);
    scroll->setWidget(area);
    outer->addWidget(scroll, 1);

    // The terminal id (the configuration), the error and whether a pairing is under way.
    (new ui::SettledRedraw(_controller, this, [this] { _render(); }))
        ->follow(&_controller, &ReceiverController::configChanged)
        ->follow(&_controller.errors(), &ErrorMessage::changed)
        ->follow(&_controller.pairingFeature(), &PairingFeature::enrollingChanged);
    _render();
}

EnrollmentPage::~EnrollmentPage() = default;

void EnrollmentPage::_render() {
    // Only labels and the button follow the controller; the fields keep what the user typed.
    const QString& id = _controller.config().terminalId;
    const QString terminal =
        QStringLiteral("终端 ID：") + (id.isEmpty() ? QStringLiteral("首次绑定后生成") : id);
    if (_terminal->text() != terminal) {
        _terminal->setText(terminal);
    }
    const QString& error = _controller.errorMessage();
    if (_error->text() != error) {
        _error->setText(boundedText(error));
    }
    _error->setVisible(!error.isEmpty());
    const bool busy = _controller.enrolling();
    _submit->setText(busy ? QStringLiteral("绑定中…") : QStringLiteral("完成绑定"));
    _submit->setEnabled(!busy);
}

QCoro::Task<void> EnrollmentPage::_submitPairing() {
    QPointer<EnrollmentPage> self(this);
    ReceiverController* controller = &_controller;
    UiSeams* seams = _seams;
    const QString code = _codeField->text();
    const QString serverUrl = _serverField->text();
    try {
        auto pairing = controller->enroll(code, serverUrl);
        co_await std::move(pairing);
    } catch (const std::exception&) {
        // The controller has set the text of every failure; the card shows it too.
        if (self) {
            seams->showSnackBar(self, controller->errorMessage());
        }
    }
}

} // namespace tidewick
