// The comparison point of the start-up benchmark: a bare Qt Widgets window of the receiver's size
// with one label, reporting its first frame the way the receiver does (TIDEWICK_STARTUP_PROBE).

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
public:
    explicit BareWindow(const QElapsedTimer& clock) : _clock(clock) {}

protected:
    bool event(QEvent* e) override {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && !_reported) {
            _reported = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("tidewick-probe first-frame %lld\n", static_cast<long long>(_clock.elapsed()));
                std::printf("tidewick-probe ready %lld\n", static_cast<long long>(_clock.elapsed()));
                std::fflush(stdout);
            });
        }
        return handled;
    }

private:
    const QElapsedTimer& _clock;
    bool _reported = false;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    BareWindow window(clock);
    window.setWindowTitle(QStringLiteral("bare window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("潮汐灯芯"), &window), 0, Qt::AlignCenter);
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
