#pragma once

#include <QString>
#include <functional>

namespace trelbo {

// What the update check tells the user.
struct UpdatePrompt {
    enum class Kind { checking, upToDate, available, failed, unverified };

    Kind kind = Kind::checking;
    QString title;
    QString detail; // empty: none
    QString file;   // available: the saved download

    bool operator==(const UpdatePrompt&) const = default;
};

// Where the update check shows its prompts; tests put a recorder in its place.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;

    // Shows `prompt` in place of the one shown, brought to the front. `cancel` is for the
    // checking prompt: the user's "Cancel" (or closing it) calls it.
    virtual void show(const UpdatePrompt& prompt, std::function<void()> cancel) = 0;
    // Takes away what is shown.
    virtual void close() = 0;
};

} // namespace trelbo
