#include "tools/kesfx/frame_cache.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "tools/kesfx/errors.h"

namespace kesfx {

namespace {

size_t image_bytes(const kes::Image& img)
{
    return img.bytes.size() + sizeof img;
}

} // namespace

FrameCache::FrameCache(MediaInput& input, size_t bound_bytes) : input_(input), bound_(bound_bytes) {}

std::shared_ptr<const kes::Image> FrameCache::get(int index, std::string* failure)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(index);
    if (it != frames_.end())
        return it->second;
    // A caller that met a failure is failing; it decodes nothing more.
    if (!(failure ? *failure : error_).empty())
        return blank();
    auto note = [&](const std::string& message) {
        if (error_.empty())
            error_ = message;
        if (failure && failure->empty())
            *failure = message;
    };
    if (auto bad = failed_.find(index); bad != failed_.end()) {
        note(bad->second);
        return blank();
    }
    try {
        SideFrames side;
        // Frames decoded on the way are kept when they fit, or when they
        // lie nearer the rendered frames than the farthest one kept.
        side.wants = [this](int i) {
            if (frames_.count(i))
                return false;
            if (bytes_ + image_bytes(*blank()) <= bound_ || frames_.empty())
                return true;
            int far = 0;
            for (const auto& kept : frames_)
                far = std::max(far, distance(kept.first));
            return distance(i) < far;
        };
        side.keep = [this, index](int i, kes::Image&& img) {
            insert(i, std::make_shared<const kes::Image>(std::move(img)));
            evict(index);
        };
        auto frame = std::make_shared<const kes::Image>(input_.read(index, &side));
        ++decodes_;
        insert(index, frame);
        evict(index);
        return frame;
    } catch (const Failure& f) {
        failed_.emplace(index, f.what());
        note(f.what());
    }
    return blank();
}

void FrameCache::set_current(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = {index};
}

void FrameCache::add_current(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_.insert(index);
}

void FrameCache::remove_current(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = current_.find(index); it != current_.end())
        current_.erase(it);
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

// How far a frame lies from the nearest frame being rendered.
int FrameCache::distance(int index) const
{
    if (current_.empty())
        return 0;
    auto above = current_.lower_bound(index);
    int d = above == current_.end() ? std::numeric_limits<int>::max() : *above - index;
    if (above != current_.begin())
        d = std::min(d, index - *std::prev(above));
    return d;
}

std::shared_ptr<const kes::Image> FrameCache::blank()
{
    if (!blank_)
        blank_ = std::make_shared<const kes::Image>(kes::Image::make(input_.width(), input_.height()));
    return blank_;
}

void FrameCache::insert(int index, std::shared_ptr<const kes::Image> image)
{
    auto [it, added] = frames_.emplace(index, image);
    if (added)
        bytes_ += image_bytes(*image);
}

void FrameCache::evict(int keep)
{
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
        bytes_ -= image_bytes(*victim->second);
        frames_.erase(victim);
    }
}

kes::FrameSource FrameCache::source(std::string* failure)
{
    kes::FrameSource s;
    s.count = input_.count();
    s.frame = [this, failure](int32_t i) { return get(i, failure); };
    return s;
}

size_t default_cache_bytes()
{
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    size_t quarter = pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) / 4 : 0;
    const size_t most = size_t(4) << 30, least = size_t(256) << 20;
    return std::clamp(quarter, least, most);
}

} // namespace kesfx
