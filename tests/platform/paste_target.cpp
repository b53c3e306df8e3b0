// A small window with a focused text field for the X11 delivery test. It reports on stdout, one line each:
//   READY                 the field has the keyboard focus
//   KEY <sequence>        a key press reached the field (for example "Ctrl+Shift+V")
//   TEXT <base64 UTF-8>   the field's text changed
//   ENTER <base64 UTF-8>  Enter was pressed, with the field's text
// With TIDEWICK_SCREENSHOT_DIR set it saves a screenshot of itself after Enter.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void report(const char* kind, const QByteArray& value = {}) {
    std::printf("%s%s%s\n", kind, value.isEmpty() ? "" : " ", value.constData());
    std::fflush(stdout);
}

class KeyReporter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift)
                report("KEY", QKeySequence(key->keyCombination()).toString().toUtf8());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tidewick-paste-target"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));

    QWidget window;
    window.setWindowTitle(QStringLiteral("粘贴目标"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("收到的文本：")));
    auto* field = new QLineEdit;
    field->setMaxLength(1 << 20);
    layout->addWidget(field);
    KeyReporter reporter;
    field->installEventFilter(&reporter);
    QObject::connect(field, &QLineEdit::textChanged,
                     [](const QString& text) { report("TEXT", text.toUtf8().toBase64()); });
    QObject::connect(field, &QLineEdit::returnPressed, [&] {
        report("ENTER", field->text().toUtf8().toBase64());
        const QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            window.grab().save(dir + QStringLiteral("/x11_paste_target.png"));
    });

    window.resize(520, 120);
    window.show();
    window.activateWindow();
    field->setFocus();

    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && window.isActiveWindow() && field->hasFocus()) {
            ready = true;
            report("READY");
        } else if (!ready) {
            window.activateWindow();
        }
    });
    poll.start(20);
    QTimer::singleShot(120000, &app, &QApplication::quit); // never outlives a stuck test for long
    return app.exec();
}
