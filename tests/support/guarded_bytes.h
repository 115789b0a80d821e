#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// A copy of some bytes beside a page that cannot be read, so that a read one
// byte past their end (or before their start) faults at once, where the
// sanitizers' checks of the heap would see nothing within a block's slack.
class GuardedBytes {
public:
    enum class Guard { After, Before };

    GuardedBytes(std::string_view bytes, Guard guard) {
        const std::size_t page = pageSize();
        const std::size_t dataPages = (bytes.size() + page - 1) / page + 1;
        size = (dataPages + 1) * page;
#if defined(_WIN32)
        base = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr) throw std::runtime_error("VirtualAlloc failed");
#else
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        base = static_cast<char*>(mapped);
#endif
        char* guardPage = guard == Guard::After ? base + dataPages * page : base;
        first = guard == Guard::After ? guardPage - bytes.size() : base + page;
        if (!bytes.empty()) std::memcpy(first, bytes.data(), bytes.size());
        count = bytes.size();
        forbid(guardPage, page);
    }
    ~GuardedBytes() {
#if defined(_WIN32)
        VirtualFree(base, 0, MEM_RELEASE);
#else
        munmap(base, size);
#endif
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    std::string_view view() const { return {first, count}; }

private:
    static std::size_t pageSize() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    static void forbid(char* page, std::size_t bytes) {
#if defined(_WIN32)
        DWORD before = 0;
        if (!VirtualProtect(page, bytes, PAGE_NOACCESS, &before)) throw std::runtime_error("VirtualProtect failed");
#else
        if (mprotect(page, bytes, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
#endif
    }

    char* base = nullptr;
    std::size_t size = 0;
    char* first = nullptr;
    std::size_t count = 0;
};
