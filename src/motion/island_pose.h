#pragma once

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

} // namespace trelbo
