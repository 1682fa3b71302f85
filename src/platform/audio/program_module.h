#pragma once

namespace trelbo {

// Opens one of the program's own modules, found beside its files: <executable's folder>/../lib/
// <executable name>/<fileName>, in the build tree as when installed (a link to the executable, or
// the folder it is started from, changes nothing). The dlopen handle; nullptr when it cannot be
// loaded.
void* openProgramModule(const char* fileName);

} // namespace trelbo
