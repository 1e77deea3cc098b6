#include "host/handles.h"

#include <stdlib.h>
#include <string.h>

#include <map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace kes {

namespace {

// MinGW's runtime (win32 thread model) has no std::mutex; Windows has its
// own lock.
#if defined(_WIN32)
struct RegistryMutex {
    SRWLOCK lock = SRWLOCK_INIT;
    void acquire() { AcquireSRWLockExclusive(&lock); }
    void release() { ReleaseSRWLockExclusive(&lock); }
};
#else
struct RegistryMutex {
    std::mutex lock;
    void acquire() { lock.lock(); }
    void release() { lock.unlock(); }
};
#endif

struct Block {
    uint64_t size = 0;
    int locks = 0;
};

// One registry for every plug-in instance in the process; instances may
// run on different threads, so every use holds its lock.
struct Registry {
    RegistryMutex mutex;
    std::map<PF_Handle, Block> blocks;
    int fail_next = 0;
    bool move_on_unlock = false;
    int bad_calls = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The registry, locked for the caller's scope.
struct Locked {
    Locked() : r(registry()) { r.mutex.acquire(); }
    ~Locked() { r.mutex.release(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Registry& r;
};

} // namespace

PF_Handle handle_new(uint64_t size)
{
    Locked locked;
    Registry& r = locked.r;
    if (r.fail_next > 0) {
        --r.fail_next;
        return nullptr;
    }
    if (size > (uint64_t(1) << 40))
        return nullptr;
    void* block = calloc(1, size ? static_cast<size_t>(size) : 1);
    if (!block)
        return nullptr;
    PF_Handle h = static_cast<PF_Handle>(malloc(sizeof(void*)));
    if (!h) {
        free(block);
        return nullptr;
    }
    *h = block;
    r.blocks[h] = Block{size, 0};
    return h;
}

void* handle_lock(PF_Handle handle)
{
    Locked locked;
    Registry& r = locked.r;
    auto it = r.blocks.find(handle);
    if (it == r.blocks.end()) {
        ++r.bad_calls;
        return nullptr;
    }
    ++it->second.locks;
    return *handle;
}

void handle_unlock(PF_Handle handle)
{
    Locked locked;
    Registry& r = locked.r;
    auto it = r.blocks.find(handle);
    if (it == r.blocks.end() || it->second.locks == 0) {
        ++r.bad_calls;
        return;
    }
    if (--it->second.locks == 0 && r.move_on_unlock) {
        size_t n = it->second.size ? static_cast<size_t>(it->second.size) : 1;
        void* moved = malloc(n);
        if (moved) {
            memcpy(moved, *handle, n);
            free(*handle);
            *handle = moved;
        }
    }
}

void handle_dispose(PF_Handle handle)
{
    Locked locked;
    Registry& r = locked.r;
    auto it = r.blocks.find(handle);
    if (it == r.blocks.end()) {
        ++r.bad_calls;
        return;
    }
    free(*handle);
    free(handle);
    r.blocks.erase(it);
}

HandleStats handle_stats()
{
    Locked locked;
    HandleStats s;
    for (const auto& [h, b] : locked.r.blocks) {
        ++s.alive;
        if (b.locks > 0)
            ++s.locked;
    }
    s.bad_calls = locked.r.bad_calls;
    return s;
}

void handles_fail_next(int count)
{
    Locked locked;
    locked.r.fail_next = count;
}

void handles_move_on_unlock(bool on)
{
    Locked locked;
    locked.r.move_on_unlock = on;
}

int64_t handle_size(PF_Handle handle)
{
    Locked locked;
    auto it = locked.r.blocks.find(handle);
    return it == locked.r.blocks.end() ? -1 : static_cast<int64_t>(it->second.size);
}

} // namespace kes
