#include "platform/drawing/serial_painting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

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

// A fill large enough that Qt's raster engine hands it to its pool in segments.
void fillLarge(QImage& image)
{
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, Qt::green);
    gradient.setColorAt(1, Qt::blue);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), gradient);
}

} // namespace

class SerialPaintingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, before anything took the painting thread: a pool allowed one thread only, as on one
    // core. Large fills on the GUI thread, which Qt hands to that pool, still find a thread once
    // the painting thread holds one.
    void fillsOnTheGuiThreadWithAOneThreadPool()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        SerialPainting::run([] {});
        QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
        fillLarge(image);
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::green));
        SerialPainting::run([&] { fillLarge(image); });
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::green));
    }

    // Drawing runs on one thread of Qt's pool, the same every time (its fonts and caches stay),
    // and in place when already on the pool.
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
};

QTEST_MAIN(SerialPaintingTest)
#include "tst_serial_painting.moc"
