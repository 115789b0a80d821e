#include "heap_meter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

// The C allocator's functions, replaced in this program by ones that count
// and hand the work to glibc's own allocator under its internal names. The
// tokenizer grows its buffer with realloc and the standard library's operator
// new calls malloc, so counting here sees both. Every block stays a block of
// glibc's, so each function of the family that is not replaced (such as
// malloc_usable_size) still works on it; the ones that hand out or take back
// memory are all replaced, so that the count stays whole. They are exported,
// whatever the default visibility, so that the shared libraries' calls come
// here too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void raisePeak(std::size_t now) {
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// Blocks are counted at the size the allocator made them, which is what a
// later free takes back.
void* counted(void* block) {
    if (block != nullptr) {
        const std::size_t size = malloc_usable_size(block);
        raisePeak(live.fetch_add(size, std::memory_order_relaxed) + size);
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace

namespace heap_meter {

std::size_t liveBytes() { return live.load(std::memory_order_relaxed); }

void restartPeak() {
    const std::size_t now = liveBytes();
    base.store(now, std::memory_order_relaxed);
    peak.store(now, std::memory_order_relaxed);
}

std::size_t peakBytes() { return peak.load(std::memory_order_relaxed) - base.load(std::memory_order_relaxed); }

} // namespace heap_meter

#define KARVELO_EXPORTED __attribute__((visibility("default")))

extern "C" {

KARVELO_EXPORTED void* malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }

KARVELO_EXPORTED void* calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }

// A failed realloc leaves the block as it was; realloc(block, 0) frees it.
KARVELO_EXPORTED void* realloc(void* block, std::size_t size) noexcept {
    const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr) {
        live.fetch_sub(before, std::memory_order_relaxed);
        return counted(moved);
    }
    if (size == 0) live.fetch_sub(before, std::memory_order_relaxed);
    return nullptr;
}

KARVELO_EXPORTED void free(void* block) noexcept {
    const int saved = errno;
    uncount(block);
    __libc_free(block);
    errno = saved;
}

KARVELO_EXPORTED void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}

KARVELO_EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}

KARVELO_EXPORTED int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    void* block = counted(__libc_memalign(alignment, size));
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

KARVELO_EXPORTED void* valloc(std::size_t size) noexcept { return counted(__libc_valloc(size)); }

KARVELO_EXPORTED void* pvalloc(std::size_t size) noexcept { return counted(__libc_pvalloc(size)); }

} // extern "C"
