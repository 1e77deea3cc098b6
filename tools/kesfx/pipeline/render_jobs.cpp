#include "tools/kesfx/pipeline/render_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "tools/kesfx/pipeline/frame_cache.h"
#include "tools/kesfx/support/errors.h"
#include "tools/kesfx/support/interrupts.h"

namespace kesfx {

namespace {

// Frame `index` through `effect` into a cleared output, as the host gives
// it (an image used before, so that no page is cleared by the system); a
// frame it fetched that could not be decoded fails it.
std::shared_ptr<kes::Image> render_frame(EffectInstance& effect, FrameCache::Reader& reader, int index,
                                         ImagePool& outputs)
{
    reader.begin(index);
    std::shared_ptr<kes::Image> out;
    try {
        out = outputs.take_cleared();
        effect.render(index, *out);
    } catch (...) {
        reader.end();
        throw;
    }
    reader.end();
    if (!reader.failure().empty())
        fail(reader.failure());
    return out;
}

// One instance, frames in order.
void render_in_order(EffectInstance& effect, FrameCache::Reader& reader, ImagePool& outputs, int first, int end,
                     const Deliver& deliver)
{
    for (int i = first; i < end; ++i) {
        if (interrupted())
            stop_for_signal();
        deliver(i, render_frame(effect, reader, i, outputs));
    }
}

// Frames [first, end) on one thread per instance, each instance used by its
// own thread only. Threads take the next frame while it lies within a
// window of those not yet delivered; this thread delivers them in order, so
// the first frame that fails is the one reported, as in order. The window
// is one frame more than there are threads: a thread done while the oldest
// frame is still rendering takes one more, and no more outputs wait than
// that (each is a whole picture).
void render_at_once(const std::vector<EffectInstance*>& effects, const std::vector<FrameCache::Reader*>& readers,
                    ImagePool& outputs, int first, int end, const Deliver& deliver)
{
    struct Result {
        std::shared_ptr<kes::Image> image;
        std::exception_ptr error;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Result> done;
    int next = first, delivered = first, last = end; // no frame past one that failed is needed
    bool stop = false;
    const int window = static_cast<int>(effects.size()) + 1;

    auto work = [&](size_t w) {
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= last || next < delivered + window; });
                if (stop || next >= last || interrupted())
                    return;
                i = next++;
            }
            Result r;
            try {
                r.image = render_frame(*effects[w], *readers[w], i, outputs);
            } catch (...) {
                r.error = std::current_exception();
            }
            const bool failed = r.error != nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.emplace(i, std::move(r));
                if (failed)
                    last = std::min(last, i + 1);
            }
            changed.notify_all();
            if (failed)
                return; // an instance that failed is sent nothing more but its setdown
        }
    };
    std::vector<std::thread> threads;
    auto stop_all = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    };
    try {
        for (size_t w = 0; w < effects.size(); ++w)
            threads.emplace_back(work, w);
        for (int i = first; i < end; ++i) {
            Result r;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Signals do not wake a wait: look at them now and then.
                while (!interrupted() && !done.count(i))
                    changed.wait_for(lock, std::chrono::milliseconds(50));
                if (interrupted())
                    stop_for_signal();
                auto it = done.find(i);
                r = std::move(it->second);
                done.erase(it);
                delivered = i + 1;
            }
            changed.notify_all();
            if (r.error)
                std::rethrow_exception(r.error);
            deliver(i, std::move(r.image));
        }
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
}

} // namespace

void render_frames(const std::vector<EffectInstance*>& effects, const std::vector<FrameCache::Reader*>& readers,
                   ImagePool& outputs, int first, int end, const Deliver& deliver)
{
    if (effects.size() == 1)
        render_in_order(*effects[0], *readers[0], outputs, first, end, deliver);
    else
        render_at_once(effects, readers, outputs, first, end, deliver);
}

} // namespace kesfx
