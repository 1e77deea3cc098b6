// Decoded input frames kept within a memory bound. A render asks for frames
// around the one it renders (Echo looks back over its trail, time remapping
// moves ahead and back), so when the bound is reached the frames farthest
// from the frame being rendered go first: a trail longer than the cache
// then costs the frames beyond the bound each time, not the whole trail.
#pragma once

#include <stddef.h>

#include <map>
#include <memory>
#include <string>

#include "host/host.h"
#include "tools/kesfx/media_input.h"

namespace kesfx {

class FrameCache {
public:
    FrameCache(MediaInput& input, size_t bound_bytes);

    // The frame; never null. A frame that cannot be decoded comes back
    // transparent black and the failure is kept for error(): the plug-in is
    // in the middle of a call and must get an image back.
    std::shared_ptr<const kes::Image> get(int index);

    // The frame now rendered, which eviction measures distance from.
    void set_current(int index) { current_ = index; }

    // The first decoding failure, or "".
    const std::string& error() const { return error_; }

    // What our host serves the plug-in from.
    kes::FrameSource source();

    size_t decodes() const { return decodes_; }
    size_t bytes() const { return bytes_; }

private:
    void insert(int index, std::shared_ptr<const kes::Image> image);
    void evict(int keep);
    std::shared_ptr<const kes::Image> blank();

    MediaInput& input_;
    size_t bound_;
    size_t bytes_ = 0;
    size_t decodes_ = 0;
    int current_ = 0;
    std::map<int, std::shared_ptr<const kes::Image>> frames_;
    std::shared_ptr<const kes::Image> blank_;
    std::string error_;
};

// The default bound: a quarter of the machine's memory, at most 4 GiB.
size_t default_cache_bytes();

} // namespace kesfx
