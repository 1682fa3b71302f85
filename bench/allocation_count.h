#pragma once

#include <QtGlobal>

// Counts the heap allocations of the whole process (every thread, every library: malloc, calloc,
// realloc and the aligned forms, so operator new and Qt's containers too), for the benchmarks that
// report allocations per frame. Linking allocation_count.cpp puts the counting allocator in place
// of the C library's for the whole program.
namespace trelbo::bench {

// Allocations since the program started.
quint64 allocationCount();

} // namespace trelbo::bench
