#pragma once

namespace trelbo {

// Whether the program starts at login. The raw values 0 to 3 are kept: not registered,
// registered, registered but waiting for the user's approval, not manageable for this copy.
enum class LoginItemStatus { disabled = 0, enabled = 1, needsApproval = 2, unavailable = 3 };

// 0, 1 and 2 as themselves; 3 and above, and negative values, unavailable.
LoginItemStatus loginItemStatusFromRaw(int raw);

// What the desktop offers to start the program at login.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    // Registers the program to start at login; false when that failed.
    [[nodiscard]] virtual bool register_() = 0;
    // Removes the registration; false when that failed.
    [[nodiscard]] virtual bool unregister() = 0;
    // Opens the place where the user reviews the programs that start at login.
    virtual void openSettings() = 0;
};

} // namespace trelbo
