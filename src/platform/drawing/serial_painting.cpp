#include "platform/drawing/serial_painting.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>

namespace trelbo::SerialPainting {

namespace {

// The one thread of Qt's pool that draws: a task that never returns while the application lives,
// waiting for one job at a time. Once the application object goes, the task ends (Qt waits for
// the pool's tasks then) and drawing runs in place until another application object asks again.
class PaintingThread {
public:
    static PaintingThread& instance()
    {
        static PaintingThread thread;
        return thread;
    }

    quint64 currentRun() const { return m_thread == QThread::currentThread() ? m_run : 0; }

    void run(const std::function<void()>& draw)
    {
        QMutexLocker lock(&m_mutex);
        if (!started()) {
            lock.unlock();
            draw();
            return;
        }
        while (m_job != nullptr)
            m_done.wait(&m_mutex);
        m_job = &draw;
        m_wake.wakeOne();
        while (m_job == &draw)
            m_done.wait(&m_mutex);
    }

private:
    // Under the lock.
    bool started()
    {
        if (m_running)
            return true;
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QCoreApplication::closingDown())
            return false;
        // A thread of its own, also when the pool's others are all busy, and one more thread
        // allowed: the fills that Qt hands to the pool from any other thread must still find one
        // (with one core the pool allows a single thread, which this one would otherwise hold).
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(pool->maxThreadCount() + 1);
        pool->reserveThread();
        m_running = true;
        m_stopping = false;
        ++m_run;
        pool->startOnReservedThread([this] { loop(); });
        if (!m_stopRegistered) {
            qAddPostRoutine(&PaintingThread::stopInstance);
            m_stopRegistered = true;
        }
        return true;
    }

    void loop()
    {
        QMutexLocker lock(&m_mutex);
        m_thread = QThread::currentThread();
        for (;;) {
            while (m_job == nullptr && !m_stopping)
                m_wake.wait(&m_mutex);
            if (m_job == nullptr)
                break;
            const std::function<void()>* job = m_job;
            lock.unlock();
            (*job)();
            lock.relock();
            m_job = nullptr;
            m_done.wakeAll();
        }
        m_thread = nullptr;
        m_running = false;
        m_done.wakeAll();
    }

    static void stopInstance()
    {
        PaintingThread& thread = instance();
        QMutexLocker lock(&thread.m_mutex);
        thread.m_stopRegistered = false;  // each application object registers anew
        thread.m_stopping = true;
        thread.m_wake.wakeOne();
        const bool wasRunning = thread.m_running;
        while (thread.m_running)
            thread.m_done.wait(&thread.m_mutex);
        if (wasRunning) {
            QThreadPool* pool = QThreadPool::globalInstance();
            pool->setMaxThreadCount(pool->maxThreadCount() - 1);
        }
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_done;
    const std::function<void()>* m_job = nullptr;
    bool m_running = false;
    bool m_stopping = false;
    bool m_stopRegistered = false;
    std::atomic<QThread*> m_thread = nullptr;  // while the loop runs
    quint64 m_run = 0;
};

} // namespace

void run(const std::function<void()>& draw)
{
    if (QThreadPool::globalInstance()->contains(QThread::currentThread())) {
        draw();
        return;
    }
    PaintingThread::instance().run(draw);
}

quint64 paintingThreadRun()
{
    return PaintingThread::instance().currentRun();
}

void paintWidget(QPaintDevice& widget, QPaintDevice* redirected, QPoint offset, const QRegion& region,
                 const std::function<void(QPainter&)>& paint)
{
    // Into an image no painter holds: a backing store's. Qt draws a grab through one painter it
    // shares with every widget, on this thread.
    if (redirected != nullptr && redirected->devType() == QInternal::Image && !redirected->paintingActive()) {
        run([&] {
            QPainter painter(redirected);
            painter.translate(-offset);
            painter.setClipRegion(region);
            paint(painter);
        });
        return;
    }
    QPainter painter(&widget);
    painter.setClipRegion(region);
    paint(painter);
}

} // namespace trelbo::SerialPainting
