#pragma once

#include <QThreadPool>
#include <functional>

namespace trelbo {

// A thread of its own for a sound's file work (reading a file, loading the codec module, which
// maps about 140 libraries, and decoding): one piece at a time, in the order given. It runs below
// the priority of the program's other threads, so that on a busy core the island's frames go first
// and the work takes the time between them: a sound may start a little later, never a frame. Its
// priority is lowered for good (a program may not raise it again without privileges), which is why
// the thread is its own and not one of a shared pool. Made and destroyed on one thread; the
// destructor waits for the work given.
class SoundWorkThread {
public:
    // How much lower than the thread that made it it runs: nice values added (up to the lowest,
    // 19).
    static constexpr int niceness = 10;
    // The thread's name (at most 15 bytes).
    static constexpr char threadName[] = "Sound work";

    SoundWorkThread();

    void start(std::function<void()> work);

private:
    QThreadPool m_pool;
};

} // namespace trelbo
