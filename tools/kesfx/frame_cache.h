// Decoded input frames kept within a memory bound. A render asks for frames
// around the one it renders (Echo looks back over its trail, time remapping
// moves ahead and back), so when the bound is reached the frames farthest
// from the frame being rendered go first: a trail longer than the cache
// then costs the frames beyond the bound each time, not the whole trail.
// Several renders may share one cache, each from its own thread: distance
// is then measured from the nearest frame being rendered, and decoding,
// which the reader cannot do on two threads, happens under the cache's lock.
#pragma once

#include <stddef.h>

#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <string>

#include "host/host.h"
#include "tools/kesfx/media_input.h"

namespace kesfx {

class FrameCache {
public:
    FrameCache(MediaInput& input, size_t bound_bytes);

    // The frame; never null. A frame that cannot be decoded comes back
    // transparent black and the failure is kept for error() (and for
    // `*failure` when given and still empty; once it holds one, nothing more
    // is decoded for that caller): the plug-in is in the middle of a call
    // and must get an image back.
    std::shared_ptr<const kes::Image> get(int index, std::string* failure = nullptr);

    // The one frame now rendered, which eviction measures distance from.
    void set_current(int index);
    // With several renders at once: a frame starts or stops being rendered.
    void add_current(int index);
    void remove_current(int index);

    // The first decoding failure, or "".
    std::string error() const;

    // What our host serves the plug-in from; decoding failures of its
    // requests also go to `*failure` when given (see get()).
    kes::FrameSource source(std::string* failure = nullptr);

    size_t decodes() const;
    size_t bytes() const;

private:
    void insert(int index, std::shared_ptr<const kes::Image> image);
    void evict(int keep);
    int distance(int index) const;
    std::shared_ptr<const kes::Image> blank();

    MediaInput& input_;
    size_t bound_;
    size_t bytes_ = 0;
    size_t decodes_ = 0;
    std::multiset<int> current_; // none: every frame counts as near
    std::map<int, std::shared_ptr<const kes::Image>> frames_;
    std::map<int, std::string> failed_; // frames that could not be decoded
    std::shared_ptr<const kes::Image> blank_;
    std::string error_;
    mutable std::mutex mutex_;
};

// The default bound: a quarter of the machine's memory, at most 4 GiB.
size_t default_cache_bytes();

} // namespace kesfx
