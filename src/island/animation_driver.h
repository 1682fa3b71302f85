#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QTimer;

namespace trelbo {

// The island's frame clock. A 16 ms precise timer runs only while something moves: wake() starts
// it, and it stops on the first frame after which nothing is left moving, so a resting island
// costs no wake-ups. Each frame advances the animation time by the time since the last frame,
// at most 0.1 s: after a suspend a spring would otherwise integrate hours of motion at once.
// Main thread only.
class AnimationDriver final : public QObject {
    Q_OBJECT
public:
    // Monotonic seconds; the default reads steadySeconds().
    using Clock = std::function<double()>;
    // Steps the animations by `step` seconds (the animation time already advanced); true while
    // anything still moves.
    using Frame = std::function<bool(double step)>;

    static constexpr int interval = 16;        // ms
    static constexpr double maximumStep = 0.1; // s

    explicit AnimationDriver(Clock clock = {}, QObject* parent = nullptr);
    ~AnimationDriver() override;

    void setFrame(Frame frame) { m_frame = std::move(frame); }
    void setClock(Clock clock);

    // The animation time: the sum of every frame's step.
    double time() const { return m_time; }
    bool running() const;

    // Something started moving: frames follow from now on.
    void wake();
    // One frame (the timer's, or a test's by hand).
    void tick();

Q_SIGNALS:
    // The frame after which nothing is left moving was drawn: the timer stopped.
    void stopped();

private:
    Clock m_clock;
    Frame m_frame;
    std::unique_ptr<QTimer> m_timer;
    double m_time = 0;
    double m_last = 0;
};

} // namespace trelbo
