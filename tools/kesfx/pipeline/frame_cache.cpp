#include "tools/kesfx/pipeline/frame_cache.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "tools/kesfx/support/errors.h"

namespace kesfx {

namespace {

// The finished renders remembered: enough to find the one before any frame
// being rendered with several jobs at once.
const size_t kFinishedKept = 1024;

long floor_div(long a, long b)
{
    long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

FrameCache::FrameCache(MediaInput& input, ImagePool& pool, size_t bound_bytes)
    : input_(input), pool_(pool), bound_(bound_bytes),
      frame_bytes_(4 * static_cast<size_t>(input.width()) * static_cast<size_t>(input.height()) + sizeof(kes::Image))
{
}

FrameCache::~FrameCache()
{
    decode_ahead(0);
}

// --- what the renders fetch ---------------------------------------------

std::unique_ptr<FrameCache::Reader> FrameCache::reader(int32_t step)
{
    return std::unique_ptr<Reader>(new Reader(*this, step));
}

kes::FrameSource FrameCache::Reader::source()
{
    kes::FrameSource s;
    s.count = cache_.input_.count();
    s.frame = [this](int32_t i) { return cache_.get(i, &failure_); };
    // Every fetch passes here with its time before the clip's ends clamp
    // it: how far back or ahead a render reaches is learnt from these.
    s.index_at = [this](int32_t time) {
        long index = step_ > 0 ? floor_div(time, step_) : 0;
        if (rendering_ >= 0)
            cache_.fetched(rendering_, index);
        return static_cast<int32_t>(std::clamp<long>(index, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    };
    return s;
}

void FrameCache::Reader::begin(int index)
{
    rendering_ = index;
    cache_.begin_render(index);
    if (index >= 0 && index < cache_.input_.count())
        cache_.get(index, &failure_);
}

void FrameCache::Reader::end()
{
    if (rendering_ >= 0)
        cache_.end_render(rendering_);
    rendering_ = -1;
}

void FrameCache::fetched(int rendering, long index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rendering_.find(rendering);
    if (it == rendering_.end())
        return;
    it->second.low = std::min(it->second.low, index);
    it->second.high = std::max(it->second.high, index);
}

void FrameCache::begin_render(int index)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        rendering_[index] = Span{index, index};
        next_ = std::max(next_, index + 1);
        drop_unneeded();
    }
    changed_.notify_all();
}

void FrameCache::end_render(int index)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rendering_.find(index);
        if (it == rendering_.end())
            return;
        const Span span = it->second;
        rendering_.erase(it);
        back_ = std::max(back_, index - span.low);
        ahead_ = std::max(ahead_, span.high - index);
        // In order: the highest fetch never goes down from frame to frame,
        // and no render reaches below every render before it. The lowest
        // fetch may step back a little from one frame to the next where an
        // effect stops at the clip's first frame (Echo's trail of every
        // second frame ends at frame 0 or 1 by turns): such steps widen
        // what is kept (see needed()) rather than end the dropping.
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
        drop_unneeded();
        // After the last render the memory goes to the encoders.
        if (end_ >= 0 && next_ >= end_ && rendering_.empty()) {
            depth_ = 0;
            pool_.close();
        }
    }
    changed_.notify_all();
}

// A fetched frame as the clip's ends clamp it.
long FrameCache::clamped(long index) const
{
    const long count = input_.count();
    return count > 0 ? std::clamp(index, 0L, count - 1) : std::max(index, 0L);
}

// Whether a render may still ask for frame `index` (see the header).
bool FrameCache::needed(int index) const
{
    if (started_ && end_ >= 0 && next_ >= end_ && rendering_.empty())
        return false; // every frame is rendered
    // A stream cannot be read again: what it lets go is gone, so it keeps
    // what fits rather than trust a reach still growing (a trail).
    if (!started_ || !in_order_ || input_.streamed())
        return true;
    const int lowest = rendering_.empty() ? next_ : rendering_.begin()->first;
    long floor = lowest - back_;
    // The lowest fetches of the last renders before it: as many as the
    // lowest fetch has stepped back over.
    auto before = finished_.lower_bound(lowest);
    for (long n = 0; n <= step_back_ && before != finished_.begin(); ++n)
        floor = std::min(floor, clamped((--before)->second.low));
    long high = next_ - 1 + ahead_;
    for (const auto& r : rendering_) {
        floor = std::min(floor, r.second.low);
        high = std::max(high, r.second.high);
    }
    if (!finished_.empty())
        high = std::max(high, finished_.rbegin()->second.high);
    const long ceiling = high + stride_ * std::max(depth_, 1);
    return index >= floor && index <= ceiling;
}

void FrameCache::render_until(int end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = end;
}

void FrameCache::drop_unneeded()
{
    if (!started_)
        return;
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (needed(it->first)) {
            ++it;
        } else {
            bytes_ -= frame_bytes_;
            it = frames_.erase(it);
        }
    }
}

// --- frames ---------------------------------------------------------------

std::shared_ptr<const kes::Image> FrameCache::get(int index, std::string* failure)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto note = [&](const std::string& message) {
        if (error_.empty())
            error_ = message;
        if (failure && failure->empty())
            *failure = message;
    };
    for (;;) {
        auto it = frames_.find(index);
        if (it != frames_.end())
            return it->second;
        // A caller that met a failure is failing; it decodes nothing more.
        if (!(failure ? *failure : error_).empty())
            return blank();
        if (auto bad = failed_.find(index); bad != failed_.end()) {
            note(bad->second);
            return blank();
        }
        if (!decoding_)
            break;
        changed_.wait(lock); // the decoding under way may bring this frame
    }
    std::shared_ptr<const kes::Image> frame = decode(index, lock);
    if (!frame) {
        note(failed_.at(index));
        return blank();
    }
    return frame;
}

// Decodes frame `index` with the lock released, the reader held; null when
// it cannot be decoded (the reason is in failed_). Frames decoded on the way
// are kept when a render may still ask for them and they fit, or lie nearer
// the rendered frames than the farthest one kept.
std::shared_ptr<const kes::Image> FrameCache::decode(int index, std::unique_lock<std::mutex>& lock)
{
    decoding_ = true;
    lock.unlock();
    SideFrames side;
    side.want = [this](int i) -> std::shared_ptr<kes::Image> {
        std::lock_guard<std::mutex> guard(mutex_);
        if (frames_.count(i) || !needed(i))
            return nullptr;
        if (bytes_ + frame_bytes_ > bound_ && !frames_.empty()) {
            int far = 0;
            for (const auto& kept : frames_)
                far = std::max(far, distance(kept.first));
            if (distance(i) >= far)
                return nullptr;
        }
        return pool_.take();
    };
    side.keep = [this, index](int i, std::shared_ptr<kes::Image> img) {
        std::lock_guard<std::mutex> guard(mutex_);
        ++decodes_;
        insert(i, std::move(img));
        evict(index);
    };
    std::shared_ptr<kes::Image> img = pool_.take();
    std::string error;
    try {
        input_.decode(index, *img, &side);
    } catch (const std::exception& e) { // Failure, or out of memory
        error = e.what();
    }
    lock.lock();
    decoding_ = false;
    changed_.notify_all();
    if (!error.empty()) {
        failed_.emplace(index, error);
        return nullptr;
    }
    ++decodes_;
    insert(index, img);
    evict(index);
    return img;
}

void FrameCache::insert(int index, std::shared_ptr<const kes::Image> image)
{
    if (frames_.emplace(index, std::move(image)).second)
        bytes_ += frame_bytes_;
}

// How far a frame lies from the nearest frame being rendered (or the next
// one to render between renders).
int FrameCache::distance(int index) const
{
    if (rendering_.empty())
        return started_ ? std::abs(index - next_) : 0;
    auto above = rendering_.lower_bound(index);
    int d = above == rendering_.end() ? std::numeric_limits<int>::max() : above->first - index;
    if (above != rendering_.begin())
        d = std::min(d, index - std::prev(above)->first);
    return d;
}

void FrameCache::evict(int keep)
{
    drop_unneeded();
    while (bytes_ > bound_ && frames_.size() > 1) {
        // The frame farthest from those rendered goes, the lower one of
        // equally far ones; never the one just asked for.
        auto victim = frames_.end();
        int far = -1;
        for (auto it = frames_.begin(); it != frames_.end(); ++it)
            if (it->first != keep && distance(it->first) > far) {
                far = distance(it->first);
                victim = it;
            }
        bytes_ -= frame_bytes_;
        frames_.erase(victim);
    }
    most_bytes_ = std::max(most_bytes_, bytes_);
}

// --- decoding ahead -------------------------------------------------------

void FrameCache::decode_ahead(int depth)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        depth_ = depth;
        stop_ = depth == 0;
    }
    changed_.notify_all();
    if (depth == 0 && ahead_thread_.joinable())
        ahead_thread_.join();
    else if (depth > 0 && !ahead_thread_.joinable())
        ahead_thread_ = std::thread([this] { ahead_loop(); });
}

// The next frame to decode ahead, or -1: the next `depth_` frames along the
// stride of the renders' highest fetches, while fetches are in order and a
// frame fits within the bound.
int FrameCache::ahead_target() const
{
    if (!started_ || !in_order_ || depth_ <= 0 || !error_.empty() || bytes_ + frame_bytes_ > bound_)
        return -1;
    long base = next_ - 1;
    for (const auto& r : rendering_)
        base = std::max(base, r.second.high);
    if (!finished_.empty())
        base = std::max(base, finished_.rbegin()->second.high);
    for (int k = 1; k <= depth_; ++k) {
        const long t = base + k * stride_;
        if (t >= input_.count())
            break;
        if (t >= 0 && !frames_.count(static_cast<int>(t)) && !failed_.count(static_cast<int>(t)) &&
            needed(static_cast<int>(t)))
            return static_cast<int>(t);
    }
    return -1;
}

void FrameCache::ahead_loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        int target = -1;
        changed_.wait(lock, [&] { return stop_ || (!decoding_ && (target = ahead_target()) >= 0); });
        if (stop_)
            return;
        decode(target, lock);
    }
}

// --- the rest ---------------------------------------------------------------

std::shared_ptr<const kes::Image> FrameCache::blank()
{
    if (!blank_)
        blank_ = std::make_shared<const kes::Image>(kes::Image::make(input_.width(), input_.height()));
    return blank_;
}

std::string FrameCache::error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

size_t FrameCache::decodes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return decodes_;
}

size_t FrameCache::bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

size_t FrameCache::most_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return most_bytes_;
}

size_t default_cache_bytes()
{
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    size_t quarter = pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) / 4 : 0;
    const size_t most = size_t(4) << 30, least = size_t(256) << 20;
    return std::clamp(quarter, least, most);
}

} // namespace kesfx
