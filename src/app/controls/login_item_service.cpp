/*
 * Maps a raw number through an explicit switch, so an out-of-range one such as 7 never becomes a
 * nameless enum value.
 */
#include "app/controls/login_item_service.h"

namespace trelbo {

LoginItemStatus loginItemStatusFromRaw(int raw)
{
    switch (raw) {
    case 0: return LoginItemStatus::disabled;
    case 1: return LoginItemStatus::enabled;
    case 2: return LoginItemStatus::needsApproval;
    default: return LoginItemStatus::unavailable;
    }
}

} // namespace trelbo
