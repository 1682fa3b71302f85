#pragma once

#include <QStringList>
#include <QtGlobal>

namespace trelbo {

// Arguments longer than this many bytes (UTF-8) are no part of a launch, whether the program runs
// or not: the running copy's hand-over channel takes none, so a first copy ignores them too.
inline constexpr qsizetype maxLaunchArgumentBytes = 4096;

// What a launch asks of the program, from its arguments without the program path: the links to
// open, in order (every argument that is not an option, "-" first, nor the value after
// "--money-color"), and whether "--settings" was given. Arguments are only data: nothing else in
// them acts.
struct LaunchRequest {
    QStringList links;
    bool settings = false;

    static LaunchRequest read(const QStringList& arguments);
    // `arguments` without those longer than maxLaunchArgumentBytes, which go to `ignored`.
    static QStringList withinLimit(const QStringList& arguments, QStringList* ignored = nullptr);
};

} // namespace trelbo
