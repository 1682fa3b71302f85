#include "platform/drawing/serial_painting.h"
#include "support/paint_warnings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent>
#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

using namespace trelbo;

namespace {

// A widget that paints itself through SerialPainting, noting the thread that drew.
class Painted : public QWidget {
public:
    QThread* drewOn = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        SerialPainting::paintWidget(*this, device, offset, event->region(), [this](QPainter& painter) {
            drewOn = QThread::currentThread();
            painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
            painter.fillRect(QRect(10, 0, 10, 10), Qt::blue);
        });
    }
};

// A fill large enough that Qt's raster engine hands it to its pool in segments, when it is not
// drawn on a thread of that pool.
bool fillLarge()
{
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, Qt::green);
    gradient.setColorAt(1, Qt::blue);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return image.pixelColor(0, 0) == QColor(Qt::green);
}

// Runs `work` on a thread of its own and waits for it at most ten seconds: a fill that waits for
// a pool that never runs it, or a paint that waits for a painting thread that never comes, ends
// the test program here instead of hanging it.
bool finishes(const std::function<bool()>& work)
{
    bool result = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    thread->start();
    if (!thread->wait(QDeadlineTimer(10'000)))
        qFatal("froze: the work did not finish within ten seconds");
    return result;
}

// A large fill on the painting thread, asked for from the calling thread.
bool paintLarge()
{
    bool filled = false;
    SerialPainting::run([&] { filled = fillLarge(); });
    return filled;
}

// The painting thread has returned: a wait for the pool's tasks ends (within a bound).
bool paintingThreadGone()
{
    return QThreadPool::globalInstance()->waitForDone(10'000);
}

// Puts the global pool's maximum back as it was when the test function began.
auto keepPoolSize()
{
    return qScopeGuard([max = QThreadPool::globalInstance()->maxThreadCount()] {
        QThreadPool::globalInstance()->setMaxThreadCount(max);
    });
}

} // namespace

class SerialPaintingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    // Drawing runs on one thread of Qt's pool, the same while frames keep coming (its fonts and
    // caches stay), and in place when already on the pool.
    void oneThreadOfThePool()
    {
        QSet<QThread*> threads;
        for (int i = 0; i < 5; ++i) {
            SerialPainting::run([&] {
                threads.insert(QThread::currentThread());
                QVERIFY(SerialPainting::paintingThreadRun() != 0);
                QThread* outer = QThread::currentThread();
                SerialPainting::run([&] { QCOMPARE(QThread::currentThread(), outer); });
            });
        }
        QCOMPARE(threads.size(), 1);
        QThread* painting = *threads.begin();
        QVERIFY(painting != QThread::currentThread());
        QVERIFY(QThreadPool::globalInstance()->contains(painting));
        QCOMPARE(SerialPainting::paintingThreadRun(), quint64(0));
    }

    // Whatever else uses Qt's global pool, drawing freezes nothing. A maximum set after the
    // painting thread started (one thread, as on one core): large fills elsewhere, which Qt hands
    // to the pool, and on the painting thread still finish.
    void aPoolSizeSetLater()
    {
        const auto restore = keepPoolSize();
        SerialPainting::run([] {});
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QVERIFY(finishes(fillLarge));
        QVERIFY(finishes(paintLarge));
    }

    // A wait for the pool's tasks ends, and drawing goes on after it.
    void aWaitForThePool()
    {
        SerialPainting::run([] {});
        QVERIFY(paintingThreadGone());
        QVERIFY(finishes(paintLarge));
    }

    // Work that takes every thread of the pool: drawing still starts at once.
    void workThatFillsThePool()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        QVERIFY(paintingThreadGone());
        QSemaphore release;
        QList<QFuture<void>> busy;
        for (int i = 0; i < pool.maxThreadCount(); ++i)
            busy.append(QtConcurrent::run([&release] { release.acquire(); }));
        QTRY_COMPARE(pool.activeThreadCount(), pool.maxThreadCount());
        const bool painted = finishes(paintLarge);
        release.release(int(busy.size()));
        for (QFuture<void>& future : busy)
            future.waitForFinished();
        QVERIFY(painted);
    }

    // Drawing after a rest longer than the pool keeps an idle thread (30 s by default; here none)
    // waits for nothing that another thread holds. Starting a thread takes the dynamic linker's
    // lock, which a library's loading holds throughout: the order sound's codec module, loaded
    // for 40 to 100 ms just as an alert's first frames are drawn.
    void drawingAfterARestWhileALibraryLoads()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        const auto restore = qScopeGuard([&pool, expiry = pool.expiryTimeout()] { pool.setExpiryTimeout(expiry); });
        pool.setExpiryTimeout(0);  // the pool lets an idle thread go at once, as after a long rest
        QThread* painting = nullptr;
        SerialPainting::run([&painting] { painting = QThread::currentThread(); });
        // The painting thread returns half a second after its last drawing, and a pool that lets
        // idle threads go drops it then: given a few seconds, as a pool that keeps it never does.
        // (A wait for the pool's tasks would end every thread of the pool.)
        (void)QTest::qWaitFor([&] { return !pool.contains(painting); }, 3'000);

        int entered[2];
        int release[2];
        QCOMPARE(pipe(entered), 0);
        QCOMPARE(pipe(release), 0);
        qputenv("TRELBO_LOADER_HOLD_FDS", QByteArray::number(entered[1]) + ' ' + QByteArray::number(release[0]));
        // Both threads are there before the lock is taken: starting one takes it too.
        QSemaphore go;
        std::atomic<bool> drawn = false;
        std::thread drawing([&] {
            go.acquire();
            SerialPainting::run([] {});
            drawn = true;
        });
        std::thread loading([] {
            if (void* library = dlopen(LOADER_HOLD_PATH, RTLD_NOW | RTLD_LOCAL))
                dlclose(library);
        });
        char byte = 0;
        const bool loadingBegun = read(entered[0], &byte, 1) == 1;
        go.release();
        const bool drewDuringTheLoad = loadingBegun && QTest::qWaitFor([&] { return drawn.load(); }, 10'000);
        QCOMPARE(write(release[1], &byte, 1), 1);
        drawing.join();
        loading.join();
        qunsetenv("TRELBO_LOADER_HOLD_FDS");
        for (int fd : {entered[0], entered[1], release[0], release[1]})
            close(fd);
        QVERIFY(loadingBegun);
        QVERIFY2(drewDuringTheLoad, "the drawing waited for another thread's loading of a library");
    }

    // Once the painting thread is gone, the pool is as it found it: its maximum Qt's default, no
    // thread counted busy.
    void thePoolAsItWas()
    {
        SerialPainting::run([] {});
        QVERIFY(paintingThreadGone());
        QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount());
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // A widget in a shown window draws into its backing store's image on the painting thread, at
    // its place; a grab, which Qt draws through one painter shared by every widget, in place.
    void aWidgetIntoItsBackingStore()
    {
        QWidget window;
        window.resize(60, 40);
        Painted child;
        child.setParent(&window);
        child.setGeometry(25, 15, 20, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(child.drewOn != nullptr);
        QVERIFY(child.drewOn != QThread::currentThread());
        QVERIFY(QThreadPool::globalInstance()->contains(child.drewOn));

        const QImage grabbed = window.grab().toImage();
        QCOMPARE(child.drewOn, QThread::currentThread());
        QCOMPARE(grabbed.pixelColor(25, 15), QColor(Qt::red));
        QCOMPARE(grabbed.pixelColor(44, 24), QColor(Qt::blue));
    }

    // A widget drawn into a pixmap (as a graphics effect draws it) shares the pixmap's painter's
    // engine: it draws in place, with no second painter on that engine.
    void aWidgetIntoAPixmapInPlace()
    {
        QWidget window;
        window.resize(60, 40);
        Painted child;
        child.setParent(&window);
        child.setGeometry(25, 15, 20, 10);
        QPixmap pixmap(60, 40);
        pixmap.fill(Qt::white);
        window.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(child.drewOn, QThread::currentThread());
        QCOMPARE(pixmap.toImage().pixelColor(25, 15), QColor(Qt::red));
    }
};

QTEST_MAIN(SerialPaintingTest)
#include "tst_serial_painting.moc"
