#pragma once

namespace trelbo {

// A value following a spring towards its target, with its velocity. Stepping uses the arrival's
// spring integration (SpringCoordinate::advanced); a new target keeps value and velocity, so the
// motion turns without a jump.
struct SpringValue {
    double value = 0;
    double velocity = 0;
    double target = 0;

    bool operator==(const SpringValue&) const = default;

    // At rest on `value`.
    static SpringValue at(double value) { return {value, 0, value}; }

    bool settled() const { return value == target && velocity == 0; }
    // `time` seconds of motion with the spring's response (seconds) and bounce (0 is critically
    // damped); once offset and velocity are both within `epsilon`, the value lands exactly on the
    // target and stops.
    void step(double time, double response, double bounce, double epsilon);
};

} // namespace trelbo
