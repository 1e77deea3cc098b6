// Decoded input frames, kept while a render may still ask for them.
//
// What an effect will fetch is not declared anywhere, so the cache learns it
// from the fetches themselves: how far back and how far ahead of the frame
// being rendered they reach (in frames, before the clip's ends clamp them).
// While renders fetch in order (the highest frame each render fetches never
// goes down from one frame to the next, and no render reaches below every
// render before it, as for the current frame, a trail or a speed ramp
// running forward), a frame below both "the lowest frame still to render
// minus that reach" and the lowest frames the last finished renders
// fetched can never be asked for again, and goes at once: an effect that
// reads only the current frame holds a handful of frames whatever the
// clip's length, and a trail holds the trail. (How many of the last renders
// count is how far the lowest fetch has stepped back from one frame to the
// next: a trail of every k-th frame that stops at the clip's first frame
// starts k frames apart by turns.) Fetches are counted as the clip's ends
// clamp them. When the fetches stop being in order, or the input is a
// stream that cannot be read again, nothing is dropped early (any more). Either
// way the whole stays within a hard bound: when it is full, the frames
// farthest from those being rendered go first.
//
// Frames are decoded ahead, on a thread of the cache's own, along the
// stride the renders' highest fetches advance by, so the decoding of the
// next frames overlaps the rendering of this one. Decoding (which the
// reader cannot do on two threads at once) happens outside the cache's
// lock, one frame at a time; a render that needs a frame waits for the
// decoding under way and then decodes its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/host.h"
#include "tools/kesfx/media/input.h"
#include "tools/kesfx/pipeline/image_pool.h"

namespace kesfx {

class FrameCache {
public:
    // Frames from `input` into images from `pool` (of the input's size),
    // at most `bound_bytes` of them.
    FrameCache(MediaInput& input, ImagePool& pool, size_t bound_bytes);
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // One effect instance's way in: the frame source our host serves it
    // from (frame i at time i * step), the frame it renders now, and the
    // first decoding failure its fetches met (once it has one, nothing more
    // is decoded for it: it is failing).
    class Reader {
    public:
        kes::FrameSource source();
        // Frame `index` starts or ends being rendered by this instance. The
        // frame itself, which our host gives every render, is decoded at
        // the start: before the output is made, so that a decoder's buffers
        // and the output are not held at once.
        void begin(int index);
        void end();
        const std::string& failure() const { return failure_; }

    private:
        friend class FrameCache;
        Reader(FrameCache& cache, int32_t step) : cache_(cache), step_(step) {}
        FrameCache& cache_;
        int32_t step_;
        int rendering_ = -1;
        std::string failure_;
    };
    std::unique_ptr<Reader> reader(int32_t step);

    // The frames to be rendered end before `end`: once every one of them is
    // done, no frame is needed any more.
    void render_until(int end);

    // Decodes up to `depth` frames ahead of the renders' fetches on a
    // thread of its own, from the first render on; 0 stops it.
    void decode_ahead(int depth);

    // The frame; never null. A frame that cannot be decoded comes back
    // transparent black and the failure is kept for error() (and for
    // `*failure` when given and still empty; once it holds one, nothing more
    // is decoded for that caller): the plug-in is in the middle of a call
    // and must get an image back.
    std::shared_ptr<const kes::Image> get(int index, std::string* failure = nullptr);

    // The first decoding failure, or "".
    std::string error() const;

    size_t decodes() const; // frames decoded, on the way and ahead included
    size_t bytes() const;   // what the frames kept take now
    size_t most_bytes() const; // the most they ever took once a frame was in

private:
    struct Span {
        long low, high; // lowest and highest frame fetched, before clamping
    };
    void fetched(int rendering, long index);
    void begin_render(int index);
    void end_render(int index);

    std::shared_ptr<const kes::Image> decode(int index, std::unique_lock<std::mutex>& lock);
    bool needed(int index) const;
    long clamped(long index) const;
    void insert(int index, std::shared_ptr<const kes::Image> image);
    void drop_unneeded();
    void evict(int keep);
    int distance(int index) const;
    int ahead_target() const;
    void ahead_loop();
    std::shared_ptr<const kes::Image> blank();

    MediaInput& input_;
    ImagePool& pool_;
    size_t bound_;
    size_t frame_bytes_;
    size_t bytes_ = 0, most_bytes_ = 0;
    size_t decodes_ = 0;
    std::map<int, std::shared_ptr<const kes::Image>> frames_;
    std::map<int, std::string> failed_; // frames that could not be decoded
    std::shared_ptr<const kes::Image> blank_;
    std::string error_;

    // What the renders fetch.
    std::map<int, Span> rendering_; // frames being rendered, their fetches so far
    std::map<int, Span> finished_;  // the last frames rendered, their fetches
    int next_ = 0;                  // one past the highest frame begun
    int end_ = -1;                  // one past the last frame to render; -1: unknown
    long back_ = 0, ahead_ = 0;     // the farthest any render reached back and ahead
    long stride_ = 1;               // how far the highest fetch moves from one frame to the next
    bool in_order_ = true;          // fetches never went down from frame to frame
    // The most the lowest fetch stepped back from one frame to the next; at
    // least 1, which Echo's default trail of every second frame does from
    // its first frames on, before anything could be learnt.
    long step_back_ = 1;
    bool started_ = false;

    // Decoding: one at a time, outside the lock.
    bool decoding_ = false;
    int depth_ = 0;
    bool stop_ = false;
    std::thread ahead_thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
};

// The default bound: a quarter of the machine's memory, at most 4 GiB.
size_t default_cache_bytes();

} // namespace kesfx
