#include "tools/kesfx/frame_cache.h"

#include <unistd.h>

#include <algorithm>

#include "tools/kesfx/errors.h"

namespace kesfx {

namespace {

size_t image_bytes(const kes::Image& img)
{
    return img.bytes.size() + sizeof img;
}

} // namespace

FrameCache::FrameCache(MediaInput& input, size_t bound_bytes) : input_(input), bound_(bound_bytes) {}

std::shared_ptr<const kes::Image> FrameCache::get(int index)
{
    auto it = frames_.find(index);
    if (it != frames_.end())
        return it->second;
    if (error_.empty()) {
        try {
            SideFrames side;
            // Frames decoded on the way are kept when they fit, or when they
            // lie nearer the rendered frame than the farthest one kept.
            side.wants = [this](int i) {
                if (frames_.count(i))
                    return false;
                if (bytes_ + image_bytes(*blank()) <= bound_ || frames_.empty())
                    return true;
                int far = std::max(current_ - frames_.begin()->first, std::prev(frames_.end())->first - current_);
                return std::abs(i - current_) < far;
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
            error_ = f.what();
        }
    }
    return blank();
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
        // The lowest and highest frames other than the one just asked for;
        // the one farther from the rendered frame goes.
        auto low = frames_.begin();
        if (low->first == keep)
            ++low;
        auto high = std::prev(frames_.end());
        if (high->first == keep)
            --high;
        auto victim = (current_ - low->first) >= (high->first - current_) ? low : high;
        bytes_ -= image_bytes(*victim->second);
        frames_.erase(victim);
    }
}

kes::FrameSource FrameCache::source()
{
    kes::FrameSource s;
    s.count = input_.count();
    s.frame = [this](int32_t i) { return get(i); };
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
