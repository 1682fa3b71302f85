#include "platform/drawing/serial_painting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <limits>

namespace trelbo::SerialPainting {

namespace {

// The one thread of Qt's pool that draws: a task of the global pool that waits for one job at a
// time and returns once it has had none for a while, or when the application object goes.
//
// While it lives the pool allows one thread more (releaseThread(), Qt's way for a thread that
// waits on work the pool cannot see): the task starts at once even when the pool is full, and
// the pool's count of busy threads is what it would be without it, so that whatever maximum is
// set later, the fills Qt hands to the pool from other threads find their threads. A wait for the
// pool's tasks (waitForDone()) ends once the task has returned. When it returns it takes that
// thread back: the pool is left as it was.
class PaintingThread {
public:
    // How long the task waits for the next job: frames come every 16 to 33 ms while anything moves.
    static constexpr int idleMs = 500;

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
        QThreadPool* pool = QThreadPool::globalInstance();
        if (pool == nullptr)
            return false;
        m_running = true;
        m_stopping = false;
        ++m_run;
        // First in the queue, if the pool is full; then one more thread allowed, which lets it
        // start at once and keeps it out of the pool's count of busy threads while it lives.
        pool->start([this, pool] { loop(*pool); }, std::numeric_limits<int>::max());
        pool->releaseThread();
        if (!m_stopRegistered) {
            qAddPostRoutine(&PaintingThread::stopInstance);
            m_stopRegistered = true;
        }
        return true;
    }

    void loop(QThreadPool& pool)
    {
        QMutexLocker lock(&m_mutex);
        m_thread = QThread::currentThread();
        for (;;) {
            if (m_job == nullptr && !m_stopping) {
                const bool woken = m_wake.wait(&m_mutex, QDeadlineTimer(idleMs));
                if (m_job == nullptr && woken && !m_stopping)
                    continue;
            }
            if (m_job == nullptr)
                break;
            const std::function<void()>* job = m_job;
            lock.unlock();
            (*job)();
            lock.relock();
            m_job = nullptr;
            m_done.wakeAll();
        }
        // The thread it let the pool have is taken back: the pool's count is as it was.
        pool.reserveThread();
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
        while (thread.m_running)
            thread.m_done.wait(&thread.m_mutex);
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
    const QThreadPool* pool = QThreadPool::globalInstance();
    if (pool != nullptr && pool->contains(QThread::currentThread())) {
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
    // Into an image whose engine no painter holds: a backing store's. Qt draws a grab through one
    // painter it shares with every widget, on this thread; a pixmap's image shares its engine with
    // the pixmap's painter, which does not show in the image's own painting state.
    const QPaintEngine* engine = redirected != nullptr ? redirected->paintEngine() : nullptr;
    if (redirected != nullptr && redirected->devType() == QInternal::Image && !redirected->paintingActive()
        && engine != nullptr && !engine->isActive()) {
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
