/*
 * Moves damped springs forward in time by fixed-step integration. SpringCoordinate holds the
 * arithmetic, and IslandPose applies it to its three coordinates independently. SpringSteps keeps
 * the poses reached after whole steps, so a later time extends the list and adds one partial step,
 * and it falls back to IslandPose::advanced() for times beyond its limit. Both routes must split
 * the time identically to give equal results.
 */
#include "motion/island_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trelbo {

SpringCoordinate SpringCoordinate::advanced(double target, double time, double response,
                                            double bounce) const
{
    // An infinite time would never count down to 0, so the loop below would not end.
    if (!std::isfinite(time))
        return *this;
    SpringCoordinate c = *this;
    double remaining = time;
    while (remaining > 0) {
        const double h = std::min(remaining, longestStep);
        c = c.stepped(target, h, response, bounce);
        // SpringSteps::advanced() repeats this subtraction; computing the remainder another way
        // could round differently and break the exact match.
        remaining = remaining - h;
    }
    return c;
}

SpringCoordinate SpringCoordinate::stepped(double target, double h, double response, double bounce) const
{
    const double omega = 2 * std::numbers::pi / response;
    // Stiffness is omega² and damping 2(1 − bounce)omega, so bounce 0 is critical damping. From
    // rest at 0 towards 100 with response 0.5 and h 1/480, v becomes about 32.9 and the value
    // about 0.069.
    const double v = velocity + (-omega * omega * (value - target) - 2 * (1 - bounce) * omega * velocity) * h;
    return {value + h * v, v};
}

IslandPose IslandPose::advanced(const IslandPose& target, double time, double response,
                                double bounce) const
{
    IslandPose pose = *this;
    pose.width = width.advanced(target.width.value, time, response, bounce);
    pose.height = height.advanced(target.height.value, time, response, bounce);
    pose.radius = radius.advanced(target.radius.value, time, response, bounce);
    return pose;
}

namespace {

IslandPose stepped(const IslandPose& pose, const IslandPose& target, double h, double response, double bounce)
{
    IslandPose next = pose;
    next.width = pose.width.stepped(target.width.value, h, response, bounce);
    next.height = pose.height.stepped(target.height.value, h, response, bounce);
    next.radius = pose.radius.stepped(target.radius.value, h, response, bounce);
    return next;
}

} // namespace

IslandPose SpringSteps::advanced(const IslandPose& from, const IslandPose& target, double time, double response,
                                 double bounce)
{
    if (!std::isfinite(time))
        return from;
    // The steps advanced() takes: whole ones while at least a whole one remains, then the rest.
    double remaining = time;
    std::size_t whole = 0;
    // Counting may go one past keptSteps, which marks the time as too long. For 0.005 s it stops
    // at whole = 2 with about 0.00083 s left.
    while (remaining >= SpringCoordinate::longestStep && whole <= keptSteps) {
        remaining = remaining - SpringCoordinate::longestStep;
        ++whole;
    }
    if (whole > keptSteps)
        return from.advanced(target, time, response, bounce);
    // The emptiness test covers the first call, whose arguments could equal the default members.
    if (m_poses.empty() || !(from == m_from) || !(target == m_target) || response != m_response || bounce != m_bounce) {
        m_from = from;
        m_target = target;
        m_response = response;
        m_bounce = bounce;
        // Index 0 is the start itself, so m_poses[n] is the pose after n whole steps.
        m_poses.assign(1, from);
    }
    while (m_poses.size() <= whole)
        m_poses.push_back(stepped(m_poses.back(), target, SpringCoordinate::longestStep, response, bounce));
    const IslandPose& reached = m_poses[whole];
    // The partial step is not stored, since later times must continue from whole steps.
    return remaining > 0 ? stepped(reached, target, remaining, response, bounce) : reached;
}

} // namespace trelbo
