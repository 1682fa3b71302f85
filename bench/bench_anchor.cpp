// The anchor the real program's figures are set against: a minimal Qt program with what the
// program shows at rest, a tray icon and a frameless, translucent, stay-on-top window of the island
// panel's size (720 × 760) with a black pill at its top centre. With --repaint it repaints the whole
// window at 60 Hz, the pill's width swinging, until it is stopped. With --rect x,y,w,h (logical
// pixels) and --rate (repaints a second) it repaints only that rectangle at that rate, a black
// rounded rectangle swinging in it: the least a Qt program does for a frame of that size.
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
    QRect repainted;  // what each frame repaints; the whole window when empty

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        if (!repainted.isEmpty()) {
            const double inset = 4 + 4 * std::sin(frame / 10.0);
            painter.drawRoundedRect(QRectF(repainted).adjusted(inset, inset, -inset, -inset), 12, 12);
            return;
        }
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
    const QStringList arguments = QApplication::arguments();
    const auto value = [&](const char* name) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    const QStringList rect = value("--rect").split(QLatin1Char(','));
    if (rect.size() == 4)
        window.repainted = QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
    const double rate = value("--rate").toDouble();
    QTimer repaint;
    if (arguments.contains(QStringLiteral("--repaint")) || !window.repainted.isEmpty()) {
        repaint.setTimerType(Qt::PreciseTimer);
        repaint.setInterval(rate > 0 ? int(std::lround(1000 / rate)) : 16);
        QObject::connect(&repaint, &QTimer::timeout, &window, [&window] {
            ++window.frame;
            if (window.repainted.isEmpty())
                window.update();
            else
                window.update(window.repainted);
        });
        repaint.start();
    }
    return QApplication::exec();
}
