// Rendered frames written on a thread of their own, in the order given, so
// that encoding one frame overlaps the rendering of the next: with the
// decoding ahead into the frame cache, a render on two cores is as fast as
// the slowest of decoding, rendering and encoding. At most `depth` frames
// wait, which bounds the memory they hold. Depth 0 writes each frame in
// push(), on the caller's thread: on a single core there is nothing to
// overlap, and handing every frame to another thread only adds switches.
#pragma once

#include <stddef.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "host/image.h"

namespace kesfx {

class WriteBehind {
public:
    using Write = std::function<void(int index, std::shared_ptr<kes::Image> frame)>;
    WriteBehind(Write write, size_t depth);
    // Stops after the frame being written; the frames waiting are dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues a frame, waiting while `depth` frames wait. A write that failed
    // fails here (and every later call), with its own failure.
    void push(int index, std::shared_ptr<kes::Image> frame);
    // Waits until every queued frame is written; fails as push() does.
    void finish();
    // Frames written so far; any thread may ask.
    int written() const { return written_.load(std::memory_order_relaxed); }

private:
    void loop();
    void rethrow();

    Write write_;
    size_t depth_;
    std::deque<std::pair<int, std::shared_ptr<kes::Image>>> queue_;
    bool writing_ = false, stop_ = false;
    std::exception_ptr error_;
    std::atomic<int> written_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

} // namespace kesfx
