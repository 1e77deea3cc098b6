#include "host/handles.h"

#include <stdlib.h>
#include <string.h>

#include <map>

namespace kes {

namespace {

struct Block {
    uint64_t size = 0;
    int locks = 0;
};

struct Registry {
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

} // namespace

PF_Handle handle_new(uint64_t size)
{
    Registry& r = registry();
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
    auto it = registry().blocks.find(handle);
    if (it == registry().blocks.end()) {
        ++registry().bad_calls;
        return nullptr;
    }
    ++it->second.locks;
    return *handle;
}

void handle_unlock(PF_Handle handle)
{
    Registry& r = registry();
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
    Registry& r = registry();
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
    HandleStats s;
    for (const auto& [h, b] : registry().blocks) {
        ++s.alive;
        if (b.locks > 0)
            ++s.locked;
    }
    s.bad_calls = registry().bad_calls;
    return s;
}

void handles_fail_next(int count)
{
    registry().fail_next = count;
}

void handles_move_on_unlock(bool on)
{
    registry().move_on_unlock = on;
}

int64_t handle_size(PF_Handle handle)
{
    auto it = registry().blocks.find(handle);
    return it == registry().blocks.end() ? -1 : static_cast<int64_t>(it->second.size);
}

} // namespace kes
