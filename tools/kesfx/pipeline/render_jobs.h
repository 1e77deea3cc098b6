// Frames rendered through one or several effect instances and handed on in
// order: one instance on this thread, or several at once, one thread each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/image.h"
#include "tools/kesfx/pipeline/frame_cache.h"
#include "tools/kesfx/pipeline/image_pool.h"
#include "tools/kesfx/plugins/effect_instance.h"

namespace kesfx {

// Renders frames [first, end) into images from `outputs` and hands each to
// `deliver` in order; what is delivered is the receiver's. effects[i] is
// set up with the source of readers[i], through which it fetches. One
// instance renders in order on this thread; several render at once, one
// thread each, each instance used by its own thread only: only for plug-ins
// declared order-free. The first frame that fails (a plug-in error, a frame
// that could not be decoded, or `deliver` failing) ends it with that
// failure, after the frames before it were delivered.
using Deliver = std::function<void(int index, std::shared_ptr<kes::Image> frame)>;
void render_frames(const std::vector<EffectInstance*>& effects, const std::vector<FrameCache::Reader*>& readers,
                   ImagePool& outputs, int first, int end, const Deliver& deliver);

} // namespace kesfx
