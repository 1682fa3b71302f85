// The C library's allocator, counted: these definitions take the place of glibc's malloc family
// in the whole process (its libraries included) and hand every call on to glibc's own entry points.
// Under AddressSanitizer its own allocator stands there (memory from glibc's would reach it to be
// freed), and it tells of each allocation through a hook.

#include "allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

std::atomic<quint64> s_allocations{0};

void count()
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

quint64 trelbo::bench::allocationCount()
{
    return s_allocations.load(std::memory_order_relaxed);
}

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's hooks, called on every allocation and every release (its interface;
// g++ installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                                         void (*released)(const volatile void*));

namespace {

void allocated(const volatile void*, std::size_t)
{
    count();
}

void released(const volatile void*) {}

// Before main: the counts start with the program.
const int s_hooked = __sanitizer_install_malloc_and_free_hooks(allocated, released);

} // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

extern "C" {

void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count_, std::size_t size)
{
    count();
    return __libc_calloc(count_, size);
}

// A reallocation may allocate: counted, unless it frees.
void* realloc(void* pointer, std::size_t size)
{
    if (pointer == nullptr || size > 0)
        count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *out = pointer;
    return 0;
}

} // extern "C"

#endif
