// The host's movable memory blocks. Handles are process-wide, as in the real
// host: host_new_handle gets no effect reference.
#pragma once

#include <stdint.h>

#include "frame/host_api.h"

namespace kes {

PF_Handle handle_new(uint64_t size);
void* handle_lock(PF_Handle handle);
void handle_unlock(PF_Handle handle);
void handle_dispose(PF_Handle handle);

struct HandleStats {
    int alive = 0;         // created and not disposed
    int locked = 0;        // handles whose lock count is above zero
    int bad_calls = 0;     // lock, unlock or dispose of something not a live handle
};
HandleStats handle_stats();

// The next `count` calls of handle_new return null.
void handles_fail_next(int count);
// When on, a block moves to a new address each time its last lock is undone,
// so a plug-in that keeps a pointer past its unlock reads freed memory
// (which the sanitizers catch).
void handles_move_on_unlock(bool on);
// Bytes of the block behind a live handle, or -1.
int64_t handle_size(PF_Handle handle);

} // namespace kes
