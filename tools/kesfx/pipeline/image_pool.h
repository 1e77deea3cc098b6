// Images of one size handed out again and again: a render would otherwise
// allocate every decoded frame and every output anew, and the system would
// clear fresh pages for each (a third of a pass-through's time). An image
// goes back to the pool when its last owner lets go of it; the pool keeps a
// few of those for the next request and frees the rest, so it never holds
// more than what is in use plus `spare`.
#pragma once

#include <stddef.h>

#include <memory>
#include <mutex>
#include <vector>

#include "host/image.h"

namespace kesfx {

class ImagePool {
public:
    ImagePool(int width, int height, size_t spare = 4);

    int width() const { return width_; }
    int height() const { return height_; }

    // An image of the pool's size. Its pixels are whatever an earlier user
    // left: the caller writes every one, or asks for a cleared image.
    std::shared_ptr<kes::Image> take();
    std::shared_ptr<kes::Image> take_cleared();

    // Frees the images kept for the next requests, and those handed back
    // from now on: nothing more will be asked for.
    void close();

    // Images made since the pool was, for tests: reuse shows as few.
    size_t made() const;

private:
    std::shared_ptr<kes::Image> take(bool* fresh);

    struct Shelf {
        std::mutex mutex;
        std::vector<std::unique_ptr<kes::Image>> free;
        size_t spare = 0;
        size_t made = 0;
    };
    int width_, height_;
    std::shared_ptr<Shelf> shelf_; // images handed out return here, even after the pool is gone
};

} // namespace kesfx
