// The anchor the real program's figures are set against: a minimal Qt program with what the
// program shows at rest, a tray icon and a frameless, translucent, stay-on-top window over the
// island's whole placement (720 × 760, 8 under the top centre of a 1920 wide screen) with a black
// pill at its top centre. With --repaint it repaints the whole window at 60 Hz, the pill's width
// swinging, until it is stopped. With --frames FILE it replays another program's frames once it
// receives SIGUSR1: each line of the file is a frame, its time in milliseconds from the first
// frame and then the rectangles it repainted, as x y width height in device pixels of the screen;
// the anchor repaints those rectangles at those times, a black rounded rectangle swinging in each:
// the least a Qt program does for those frames.
//
// Not run by itself: bench_startup and bench_window_frames start it beside the program.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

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
    bool replaying = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        if (replaying) {
            const double inset = 4 + 4 * std::sin(frame / 10.0);
            for (const QRect& rect : event->region())
                painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), 12, 12);
            return;
        }
        const double width = 352 + 24 * std::sin(frame / 10.0);
        painter.drawRoundedRect(QRectF((720 - width) / 2, 0, width, 36), 18, 18);
    }
};

// A frame to replay: when, from the first, and what it repaints (device pixels of the screen).
struct Frame {
    qint64 ms = 0;
    QRegion region;
};

std::vector<Frame> readFrames(const QString& path)
{
    std::vector<Frame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        Frame frame{fields[0].toLongLong(), QRegion()};
        for (qsizetype i = 1; i + 3 < fields.size(); i += 4)
            frame.region +=
                QRect(fields[i].toInt(), fields[i + 1].toInt(), fields[i + 2].toInt(), fields[i + 3].toInt());
        frames.push_back(frame);
    }
    return frames;
}

// Plays the frames at their times, each as the window's own rectangles.
class Replay : public QObject {
public:
    Replay(Window& window, std::vector<Frame> frames) : m_window(window), m_frames(std::move(frames))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Replay::next);
    }

    void start()
    {
        m_window.replaying = true;
        m_since.start();
        next();
    }

private:
    void next()
    {
        for (; m_next < m_frames.size() && m_frames[m_next].ms <= m_since.elapsed(); ++m_next)
            m_window.update(local(m_frames[m_next].region));
        ++m_window.frame;
        if (m_next < m_frames.size())
            m_timer.start(int(m_frames[m_next].ms - m_since.elapsed()));
    }

    QRegion local(const QRegion& screen) const
    {
        const double ratio = m_window.devicePixelRatioF();
        QRegion region;
        for (const QRect& rect : screen) {
            const QRectF logical(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio);
            region += logical.toAlignedRect().translated(-m_window.geometry().topLeft());
        }
        return region & m_window.rect();
    }

    Window& m_window;
    std::vector<Frame> m_frames;
    std::size_t m_next = 0;
    QElapsedTimer m_since;
    QTimer m_timer;
};

} // namespace

int main(int argc, char* argv[])
{
    // SIGUSR1 starts the replay: taken from a descriptor, blocked in every thread from the start.
    sigset_t start;
    sigemptyset(&start);
    sigaddset(&start, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &start, nullptr);
    const int startSignal = signalfd(-1, &start, SFD_CLOEXEC | SFD_NONBLOCK);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap mark(22, 22);
    mark.fill(Qt::black);
    QSystemTrayIcon tray{QIcon(mark)};
    tray.show();
    Window window;
    window.show();
    const QStringList arguments = QApplication::arguments();
    const qsizetype framesAt = arguments.indexOf(QLatin1String("--frames"));
    Replay replay(window, framesAt >= 0 && framesAt + 1 < arguments.size() ? readFrames(arguments[framesAt + 1])
                                                                           : std::vector<Frame>());
    QSocketNotifier started(startSignal, QSocketNotifier::Read);
    QObject::connect(&started, &QSocketNotifier::activated, &replay, [&] {
        signalfd_siginfo info;
        while (::read(startSignal, &info, sizeof info) == sizeof info) {
        }
        replay.start();
    });
    QTimer repaint;
    if (arguments.contains(QStringLiteral("--repaint"))) {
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
