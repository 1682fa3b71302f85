#include "platform/audio/sound_work_thread.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace trelbo {

namespace {

// Lowers the calling thread's priority by `niceness` below the one it started with, once, and
// names it (as profilers and the frame benchmark see it). On Linux the nice value belongs to each
// thread, named by its id.
void lowerThisThread(int niceness)
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::pthread_setname_np(::pthread_self(), SoundWorkThread::threadName);
    const auto thread = id_t(::gettid());
    errno = 0;
    const int started = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, thread, std::min(started + niceness, 19));
}

} // namespace

SoundWorkThread::SoundWorkThread()
{
    m_pool.setMaxThreadCount(1);
    // The thread waits for the next sound without waking up meanwhile.
    m_pool.setExpiryTimeout(-1);
}

void SoundWorkThread::start(std::function<void()> work)
{
    m_pool.start([work = std::move(work)] {
        lowerThisThread(niceness);
        work();
    });
}

} // namespace trelbo
