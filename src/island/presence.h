#pragma once

#include "island/animated_value.h"

namespace trelbo {

// Whether an element is in the island, with the opacity it fades in and out by. An element taken
// out keeps being drawn (by its owner, with its last content) until its opacity reaches 0.
class Presence {
public:
    bool present() const { return m_present; }
    double opacity(double time) const;
    // Present, or still fading out.
    bool visible(double time) const { return m_present || opacity(time) > 0; }
    bool moving(double time) const { return m_opacity.moving(time); }

    // Inserted (fades in) or removed (fades out) by the transition; an immediate one shows or hides
    // it at once.
    void set(bool present, double time, const Transition& transition);
    bool advance(double step, double time) { return m_opacity.advance(step, time); }

private:
    bool m_present = false;
    AnimatedValue m_opacity{0, 0.001};
};

} // namespace trelbo
