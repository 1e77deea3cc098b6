// Which input frames renders may still ask for, learnt from what they fetch.
//
// What an effect will fetch is not declared anywhere, so the policy learns
// it from the fetches themselves: each render of a frame begins, fetches
// frames (as times turn into frames, before the clip's ends clamp them) and
// ends. From these it learns how far back and how far ahead of the frame
// being rendered they reach. While renders fetch in order (the highest
// frame each render fetches never goes down from one frame to the next,
// and no render reaches below every render before it, as for the current
// frame, a trail or a speed ramp running forward), a frame below both "the
// lowest frame still to render minus that reach" and the lowest frames the
// last finished renders fetched can never be asked for again: an effect
// that reads only the current frame needs a handful of frames whatever the
// clip's length, and a trail needs the trail. (How many of the last renders
// count is how far the lowest fetch has stepped back from one frame to the
// next: a trail of every k-th frame that stops at the clip's first frame
// starts k frames apart by turns.) When the fetches stop being in order, or
// the frames cannot be read again (a stream), every frame counts as needed
// and the store's bound decides, the frames farthest from those being
// rendered going first.
//
// A plain value: no lock, no thread, nothing it points to. The frame cache
// holds one under its lock and asks it.
#pragma once

#include <map>

namespace kesfx {

class FetchPolicy {
public:
    // A clip of `frames` frames (fetches are clamped to it; 0 or less: no
    // end known), whose frames can be read again when `rereadable`, decoded
    // `ahead` frames ahead of the renders' fetches.
    FetchPolicy(long frames, bool rereadable, int ahead = 0);

    // What the renders do: frame `index` starts being rendered, a render
    // of it fetches frame `fetched` (unclamped), it ends.
    void begin(int index);
    void fetch(int rendering, long fetched);
    void end(int index);

    // The frames to render end before `end`: once every one is rendered,
    // no frame is needed any more. Unset: not known (a live preview).
    void render_until(int end) { end_ = end; }

    // Whether a render may still ask for frame `index`.
    bool needed(long index) const;
    // How far a frame lies from the nearest frame being rendered (or the
    // next one to render between renders): what the store lets go first.
    long distance(long index) const;
    // Where the renders' fetches will go next: the next frames along the
    // stride their highest fetches advance by, the k-th (k >= 1) of them;
    // -1 when nothing can be told (nothing rendered yet, or fetches out of
    // order) or past the clip.
    long ahead(int k) const;

    bool started() const { return started_; }
    bool in_order() const { return in_order_; }
    // Every frame to render is rendered.
    bool all_rendered() const { return started_ && end_ >= 0 && next_ >= end_ && rendering_.empty(); }

private:
    struct Span {
        long low, high; // lowest and highest frame fetched, before clamping
    };
    long clamped(long index) const;
    long highest_fetch() const;

    long frames_;
    bool rereadable_;
    int ahead_depth_;

    std::map<int, Span> rendering_; // frames being rendered, their fetches so far
    std::map<int, Span> finished_;  // the last frames rendered, their fetches
    int next_ = 0;                  // one past the highest frame begun
    int end_ = -1;                  // one past the last frame to render; -1: unknown
    long back_ = 0, reach_ = 0;     // the farthest any render reached back and ahead
    long stride_ = 1;               // how far the highest fetch moves from one frame to the next
    bool in_order_ = true;          // fetches never went down from frame to frame
    // The most the lowest fetch stepped back from one frame to the next; at
    // least 1, which Echo's default trail of every second frame does from
    // its first frames on, before anything could be learnt.
    long step_back_ = 1;
    bool started_ = false;
};

} // namespace kesfx
