#pragma once

#include <QStringList>

namespace trelbo {

// What a launch asks of the program, from its arguments without the program path: the links to
// open, in order (every argument that is not an option, "-" first, nor the value after
// "--money-color"), and whether "--settings" was given. Arguments are only data: nothing else in
// them acts.
struct LaunchRequest {
    QStringList links;
    bool settings = false;

    static LaunchRequest read(const QStringList& arguments);
};

} // namespace trelbo
