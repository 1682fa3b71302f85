/*
 * Holds one animated number by switching between a resting value, a spring and a timing curve,
 * with the mode deciding which of the two stored motions is read. moveTo() picks the motion,
 * advance() steps it and value() reads it. A motion that has ended is turned into a resting value
 * by advance(), so the owner has to keep calling it while anything moves.
 */
#include "island/animated_value.h"

namespace trelbo {

AnimatedValue::AnimatedValue(double value, double epsilon)
    : m_spring(SpringValue::at(value)), m_timed(TimedValue::at(value)), m_epsilon(epsilon)
{
}

double AnimatedValue::target() const
{
    return m_mode == Mode::curve ? m_timed.to : m_spring.target;
}

double AnimatedValue::value(double time) const
{
    return m_mode == Mode::curve ? m_timed.valueAt(time) : m_spring.value;
}

bool AnimatedValue::moving(double time) const
{
    switch (m_mode) {
    case Mode::resting:
        return false;
    case Mode::spring:
        return !m_spring.settled();
    case Mode::curve:
        return !m_timed.finishedAt(time);
    }
    return false;
}

void AnimatedValue::moveTo(double target, double time, const Transition& transition)
{
    // Read before the mode or either motion changes, since value() depends on them.
    const double shown = value(time);
    switch (transition.kind) {
    case Transition::Kind::immediate:
        set(target);
        return;
    case Transition::Kind::spring:
        // From a curve, the spring starts from where the curve stands, at rest.
        m_spring = {shown, m_mode == Mode::spring ? m_spring.velocity : 0, target};
        m_mode = Mode::spring;
        break;
    case Transition::Kind::curve:
        m_timed = {shown, shown, time, {}};
        m_timed.retarget(target, time, transition.curve);
        m_mode = Mode::curve;
        break;
    }
    // Stored for advance(), which needs the spring's response and bounce on each step; an
    // immediate move has returned by now.
    m_transition = transition;
}

void AnimatedValue::set(double value)
{
    m_spring = SpringValue::at(value);
    m_timed = TimedValue::at(value);
    m_mode = Mode::resting;
}

bool AnimatedValue::advance(double step, double time)
{
    if (m_mode == Mode::spring) {
        m_spring.step(step, m_transition.response, m_transition.bounce, m_epsilon);
        if (m_spring.settled())
            set(m_spring.value);
    } else if (m_mode == Mode::curve && m_timed.finishedAt(time)) {
        set(m_timed.to);
    }
    return moving(time);
}

} // namespace trelbo
