#pragma once

#include <cstddef>
#include <vector>

namespace trelbo {

// One coordinate of the island's outline with its spring velocity.
struct SpringCoordinate {
    double value = 0;     // points
    double velocity = 0;  // points per second

    bool operator==(const SpringCoordinate&) const = default;

    // The coordinate after `time` seconds of spring motion towards `target`, integrated in steps of
    // at most 1/480 s (velocity first, then position with the new velocity). A time ≤ 0 or not
    // finite returns the coordinate unchanged.
    SpringCoordinate advanced(double target, double time, double response, double bounce) const;
    // One step of `h` seconds of that integration.
    SpringCoordinate stepped(double target, double h, double response, double bounce) const;

    static constexpr double longestStep = 1.0 / 480;
};

// The island outline at one instant: width, height and corner radius, each with its velocity.
struct IslandPose {
    SpringCoordinate width;
    SpringCoordinate height;
    SpringCoordinate radius;

    IslandPose() = default;
    IslandPose(double width, double height, double radius)
        : width{width, 0}, height{height, 0}, radius{radius, 0} {}

    bool operator==(const IslandPose&) const = default;

    // Each coordinate advanced for the full time towards the target's value (its velocity unused).
    IslandPose advanced(const IslandPose& target, double time, double response, double bounce) const;
};

// The whole steps of one spring motion, kept: advancing the same pose towards the same target for
// ever other times (an alert's frames, its whole run measured at configuration) takes the steps
// already integrated instead of integrating again from the start, which made the cost of a frame
// grow with the alert's age. Every answer is exactly IslandPose::advanced()'s, bit for bit: the
// steps before the last are whole ones whatever the time, and the last is taken as it does.
// Another start, target or spring starts afresh. Main thread only, like its owner.
class SpringSteps {
public:
    IslandPose advanced(const IslandPose& from, const IslandPose& target, double time, double response,
                        double bounce);

    // At most this many steps are kept (a minute of motion); a longer time integrates in place.
    static constexpr std::size_t keptSteps = 480 * 60;

private:
    IslandPose m_from;
    IslandPose m_target;
    double m_response = 0;
    double m_bounce = 0;
    std::vector<IslandPose> m_poses;  // after 0, 1, 2, … whole steps from m_from
};

} // namespace trelbo
