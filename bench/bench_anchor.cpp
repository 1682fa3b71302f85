// The anchor the real program's figures are set against: a minimal Qt program with what the
// program shows at rest, a tray icon and a frameless, translucent, stay-on-top window of the island
// panel's size (720 × 760) with a black pill at its top centre. With --repaint it repaints the whole
// window at 60 Hz, the pill's width swinging, until it is stopped.
//
// Not run by itself: bench_startup and bench_window_frames start it beside the program.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace {

class Window final : public QWidget {
public:
    Window() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(600, 8, 720, 760);
    }

    int frame = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const double width = 352 + 24 * std::sin(frame / 10.0);
        painter.drawRoundedRect(QRectF((720 - width) / 2, 0, width, 36), 18, 18);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap mark(22, 22);
    mark.fill(Qt::black);
    QSystemTrayIcon tray{QIcon(mark)};
    tray.show();
    Window window;
    window.show();
    QTimer repaint;
    if (QApplication::arguments().contains(QStringLiteral("--repaint"))) {
        repaint.setTimerType(Qt::PreciseTimer);
        repaint.setInterval(16);
        QObject::connect(&repaint, &QTimer::timeout, &window, [&window] {
            ++window.frame;
            window.update();
        });
        repaint.start();
    }
    return QApplication::exec();
}
