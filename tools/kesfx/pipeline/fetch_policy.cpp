#include "tools/kesfx/pipeline/fetch_policy.h"

#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace kesfx {

namespace {

// The finished renders remembered: enough to find the one before any frame
// being rendered with several jobs at once.
const size_t kFinishedKept = 1024;

} // namespace

FetchPolicy::FetchPolicy(long frames, bool rereadable, int ahead)
    : frames_(frames), rereadable_(rereadable), ahead_depth_(ahead)
{
}

void FetchPolicy::begin(int index)
{
    started_ = true;
    rendering_[index] = Span{index, index};
    next_ = std::max(next_, index + 1);
}

void FetchPolicy::fetch(int rendering, long fetched)
{
    auto it = rendering_.find(rendering);
    if (it == rendering_.end())
        return;
    it->second.low = std::min(it->second.low, fetched);
    it->second.high = std::max(it->second.high, fetched);
}

void FetchPolicy::end(int index)
{
    auto it = rendering_.find(index);
    if (it == rendering_.end())
        return;
    const Span span = it->second;
    rendering_.erase(it);
    back_ = std::max(back_, index - span.low);
    reach_ = std::max(reach_, span.high - index);
    // In order: the highest fetch never goes down from frame to frame, and
    // no render reaches below every render before it. The lowest fetch may
    // step back a little from one frame to the next where an effect stops
    // at the clip's first frame (Echo's trail of every second frame ends at
    // frame 0 or 1 by turns): such steps widen what is kept (see needed())
    // rather than end the dropping.
    const long low = clamped(span.low), high = clamped(span.high);
    auto after = finished_.upper_bound(index);
    if (after != finished_.end()) {
        if (clamped(after->second.high) < high)
            in_order_ = false;
        step_back_ = std::max(step_back_, low - clamped(after->second.low));
    }
    if (after != finished_.begin()) {
        auto before = std::prev(after);
        if (high < clamped(before->second.high))
            in_order_ = false;
        step_back_ = std::max(step_back_, clamped(before->second.low) - low);
        if (before->first == index - 1)
            stride_ = std::max(1L, span.high - before->second.high);
        long lowest_before = clamped(before->second.low);
        for (auto b = finished_.begin(); b != before; ++b)
            lowest_before = std::min(lowest_before, clamped(b->second.low));
        if (low < lowest_before)
            in_order_ = false;
    }
    finished_[index] = span;
    while (finished_.size() > kFinishedKept)
        finished_.erase(finished_.begin());
}

// A fetched frame as the clip's ends clamp it.
long FetchPolicy::clamped(long index) const
{
    return frames_ > 0 ? std::clamp(index, 0L, frames_ - 1) : std::max(index, 0L);
}

// The highest frame fetched by the renders under way and the last one
// finished, or below the next frame to render.
long FetchPolicy::highest_fetch() const
{
    long high = next_ - 1;
    for (const auto& r : rendering_)
        high = std::max(high, r.second.high);
    if (!finished_.empty())
        high = std::max(high, finished_.rbegin()->second.high);
    return high;
}

bool FetchPolicy::needed(long index) const
{
    if (all_rendered())
        return false;
    // Frames that cannot be read again are kept while they fit rather than
    // trusted to a reach still growing (a trail).
    if (!started_ || !in_order_ || !rereadable_)
        return true;
    const int lowest = rendering_.empty() ? next_ : rendering_.begin()->first;
    long floor = lowest - back_;
    // The lowest fetches of the last renders before it: as many as the
    // lowest fetch has stepped back over.
    auto before = finished_.lower_bound(lowest);
    for (long n = 0; n <= step_back_ && before != finished_.begin(); ++n)
        floor = std::min(floor, clamped((--before)->second.low));
    for (const auto& r : rendering_)
        floor = std::min(floor, r.second.low);
    const long high = std::max(highest_fetch(), next_ - 1 + reach_);
    const long ceiling = high + stride_ * std::max(ahead_depth_, 1);
    return index >= floor && index <= ceiling;
}

long FetchPolicy::distance(long index) const
{
    if (rendering_.empty())
        return started_ ? labs(index - next_) : 0;
    auto above = rendering_.lower_bound(static_cast<int>(std::clamp<long>(index, std::numeric_limits<int>::min(),
                                                                          std::numeric_limits<int>::max())));
    long d = above == rendering_.end() ? std::numeric_limits<long>::max() : above->first - index;
    if (above != rendering_.begin())
        d = std::min(d, index - std::prev(above)->first);
    return d;
}

long FetchPolicy::ahead(int k) const
{
    if (!started_ || !in_order_)
        return -1;
    const long t = highest_fetch() + k * stride_;
    return frames_ > 0 && t >= frames_ ? -1 : t;
}

} // namespace kesfx
