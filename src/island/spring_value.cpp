/*
 * Steps a value along its spring until it rests on the target.
 */
#include "island/spring_value.h"

#include "motion/island_pose.h"

#include <cmath>

namespace trelbo {

void SpringValue::step(double time, double response, double bounce, double epsilon)
{
    if (settled())
        return;
    const SpringCoordinate next = SpringCoordinate{value, velocity}.advanced(target, time, response, bounce);
    value = next.value;
    velocity = next.velocity;
    // A value swinging through the target has hardly any offset but still has speed, so both are
    // tested.
    if (std::abs(value - target) < epsilon && std::abs(velocity) < epsilon) {
        value = target;
        velocity = 0;
    }
}

} // namespace trelbo
