// A library whose loading waits for its test: while its relocations are applied, it tells the test
// it has begun (a byte on one pipe) and goes on once the test lets it (a byte on another). Until
// then the loading thread holds the dynamic linker's locks, as a large library's loading does for
// its whole length (the locks are let go before constructors run, so the wait sits in an indirect
// function's resolver, which runs while the library is relocated).

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {

namespace {

void held() {}

} // namespace

using Held = void (*)();

__attribute__((visibility("hidden"))) Held loaderHoldResolve()
{
    const char* fds = std::getenv("TRELBO_LOADER_HOLD_FDS");  // "<entered, written> <release, read>"
    int entered = -1;
    int release = -1;
    if (fds != nullptr && std::sscanf(fds, "%d %d", &entered, &release) == 2) {
        char byte = 1;
        if (write(entered, &byte, 1) == 1)
            (void)!read(release, &byte, 1);
    }
    return held;
}

__attribute__((visibility("hidden"), ifunc("loaderHoldResolve"))) void loaderHoldEntry();

// A reference from inside the library: its relocation calls the resolver as the library loads.
__attribute__((used, visibility("hidden"))) Held loaderHoldReference = loaderHoldEntry;

} // extern "C"
