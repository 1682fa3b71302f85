#pragma once

#include <QStringList>

namespace trelbo {

// The process's launch arguments, captured once by main() before the application object exists.
// Nothing else reads argv or QCoreApplication::arguments(); readers that tests drive take a list.
class LaunchArguments {
public:
    static void capture(int argc, const char* const* argv);
    // The captured arguments (program name first); empty when nothing was captured.
    static const QStringList& current();
    // True when any element equals `argument` exactly.
    static bool contains(const QStringList& arguments, QStringView argument);
};

} // namespace trelbo
