/*
 * Turns changes of presence into fades of a single animated opacity.
 */
#include "island/presence.h"

#include <algorithm>

namespace trelbo {

double Presence::opacity(double time) const
{
    // Keeps a value that overshoots within the range of an opacity.
    return std::clamp(m_opacity.value(time), 0.0, 1.0);
}

void Presence::set(bool present, double time, const Transition& transition)
{
    // Repeating the present state leaves a running fade alone.
    if (present == m_present)
        return;
    m_present = present;
    m_opacity.moveTo(present ? 1 : 0, time, transition);
}

} // namespace trelbo
