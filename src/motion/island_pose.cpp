#include "motion/island_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trelbo {

SpringCoordinate SpringCoordinate::advanced(double target, double time, double response,
                                            double bounce) const
{
    if (!std::isfinite(time))
        return *this;
    double x = value;
    double v = velocity;
    double remaining = time;
    while (remaining > 0) {
        const double h = std::min(remaining, 1.0 / 480);
        const double omega = 2 * std::numbers::pi / response;
        v = v + (-omega * omega * (x - target) - 2 * (1 - bounce) * omega * v) * h;
        remaining = remaining - h;
        x = x + h * v;
    }
    return {x, v};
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

} // namespace trelbo
