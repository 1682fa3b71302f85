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
#include <ctime>
#include <limits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trelbo::SerialPainting {

namespace {

// Hand-overs between two threads cost one switch each way: a job is posted and its end told
// through futex words, where a mutex and a condition variable (Qt's, or the standard ones) cost
// three or four, the woken thread first waiting for the lock its waker still holds.
int futex(std::atomic<int>& word, int operation, int value, const timespec* timeout = nullptr)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is a plain int");
    return int(::syscall(SYS_futex, reinterpret_cast<int*>(&word), operation, value, timeout, nullptr, 0));
}

// Waits while `word` holds `value`; false once `timeoutMs` have passed (never when negative).
bool waitWhile(std::atomic<int>& word, int value, int timeoutMs = -1)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (word.load(std::memory_order_acquire) == value) {
        timespec left{};
        const timespec* timeout = nullptr;
        if (!deadline.isForever()) {
            const qint64 ns = deadline.remainingTimeNSecs();
            if (ns <= 0)
                return false;
            left = {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            timeout = &left;
        }
        futex(word, FUTEX_WAIT_PRIVATE, value, timeout);  // woken, changed, timed out or interrupted
    }
    return true;
}

void wakeAll(std::atomic<int>& word)
{
    futex(word, FUTEX_WAKE_PRIVATE, std::numeric_limits<int>::max());
}

// The one thread of Qt's pool that draws: a task of the global pool that runs one job at a time
// and returns once it has had none for a while, or when the application object goes.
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
        QMutexLocker caller(&m_callers);  // one job at a time, whoever asks
        int finished = 0;
        {
            QMutexLocker lock(&m_state);
            if (!started()) {
                lock.unlock();
                draw();
                return;
            }
            // Posted under the lock: the task, about to return for want of jobs, sees it first.
            finished = m_finished.load(std::memory_order_relaxed);
            m_job = &draw;
            m_posted.fetch_add(1, std::memory_order_release);
        }
        wakeAll(m_posted);
        waitWhile(m_finished, finished);
    }

private:
    // Under the state's lock.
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
        // No thread is made for it where the pool has one idle. Making a thread waits for the
        // dynamic linker's lock, which another thread holds throughout its loading of a library:
        // the first order's sound loads the codec module (40 to 100 ms) just as the alert's first
        // frames start the painting thread. So the pool keeps its idle threads for good (an alert
        // often comes after a rest longer than its 30 s); and where it has room, the task is
        // started after the one more thread is allowed, not before: the pool would hand the task,
        // still queued for the idle thread it woke, to a new thread at once.
        pool->setExpiryTimeout(-1);
        // It keeps the pool's count of busy threads as it was while it lives; on a full pool it
        // goes first in the queue, then the one more thread allowed lets it start at once.
        const int posted = m_posted.load(std::memory_order_relaxed);
        const auto task = [this, pool, posted] { loop(*pool, posted); };
        if (pool->activeThreadCount() < pool->maxThreadCount()) {
            pool->releaseThread();
            pool->start(task, std::numeric_limits<int>::max());
        } else {
            pool->start(task, std::numeric_limits<int>::max());
            pool->releaseThread();
        }
        if (!m_stopRegistered) {
            qAddPostRoutine(&PaintingThread::stopInstance);
            m_stopRegistered = true;
        }
        return true;
    }

    // `seen`: the count of posts before the task was started.
    void loop(QThreadPool& pool, int seen)
    {
        m_thread = QThread::currentThread();
        // Each way out of the loop holds the state's lock: no job is posted once it is decided.
        for (;;) {
            if (!waitWhile(m_posted, seen, idleMs)) {
                m_state.lock();
                if (m_posted.load(std::memory_order_acquire) == seen)
                    break;  // nothing came: return the thread
                m_state.unlock();
                continue;
            }
            seen = m_posted.load(std::memory_order_acquire);
            m_state.lock();
            const std::function<void()>* job = std::exchange(m_job, nullptr);
            if (job == nullptr && m_stopping)
                break;
            m_state.unlock();
            if (job == nullptr)
                continue;
            (*job)();
            m_finished.fetch_add(1, std::memory_order_release);
            wakeAll(m_finished);
        }
        m_thread = nullptr;
        // The thread it let the pool have is taken back: the pool's count is as it was.
        pool.reserveThread();
        m_running = false;
        m_ended.wakeAll();
        m_state.unlock();
    }

    static void stopInstance()
    {
        PaintingThread& thread = instance();
        QMutexLocker lock(&thread.m_state);
        thread.m_stopRegistered = false;  // each application object registers anew
        if (!thread.m_running)
            return;
        thread.m_stopping = true;
        thread.m_posted.fetch_add(1, std::memory_order_release);
        wakeAll(thread.m_posted);
        while (thread.m_running)
            thread.m_ended.wait(&thread.m_state);
    }

    QMutex m_callers;
    QMutex m_state;              // guards what follows but the futex words
    QWaitCondition m_ended;      // the task has returned (only when stopping)
    const std::function<void()>* m_job = nullptr;
    bool m_running = false;
    bool m_stopping = false;
    bool m_stopRegistered = false;
    std::atomic<int> m_posted{0};    // bumped for each job posted, and to stop
    std::atomic<int> m_finished{0};  // bumped as each job ends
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
