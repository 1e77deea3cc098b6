#include "tools/kesfx/pipeline/image_pool.h"

#include <string.h>

namespace kesfx {

ImagePool::ImagePool(int width, int height, size_t spare)
    : width_(width), height_(height), shelf_(std::make_shared<Shelf>())
{
    shelf_->spare = spare;
}

std::shared_ptr<kes::Image> ImagePool::take()
{
    return take(nullptr);
}

std::shared_ptr<kes::Image> ImagePool::take(bool* fresh)
{
    std::unique_ptr<kes::Image> img;
    {
        std::lock_guard<std::mutex> lock(shelf_->mutex);
        if (!shelf_->free.empty()) {
            img = std::move(shelf_->free.back());
            shelf_->free.pop_back();
        } else {
            ++shelf_->made;
        }
    }
    if (fresh)
        *fresh = !img;
    if (!img) // made cleared
        img = std::make_unique<kes::Image>(kes::Image::make(width_, height_));
    std::shared_ptr<Shelf> shelf = shelf_;
    return std::shared_ptr<kes::Image>(img.release(), [shelf](kes::Image* back) {
        std::unique_ptr<kes::Image> owned(back);
        std::lock_guard<std::mutex> lock(shelf->mutex);
        if (shelf->free.size() < shelf->spare)
            shelf->free.push_back(std::move(owned));
    });
}

std::shared_ptr<kes::Image> ImagePool::take_cleared()
{
    bool fresh = false;
    std::shared_ptr<kes::Image> img = take(&fresh);
    if (!fresh && !img->bytes.empty())
        memset(img->bytes.data(), 0, img->bytes.size());
    return img;
}

void ImagePool::close()
{
    std::vector<std::unique_ptr<kes::Image>> spares;
    std::lock_guard<std::mutex> lock(shelf_->mutex);
    shelf_->spare = 0;
    spares.swap(shelf_->free);
}

size_t ImagePool::made() const
{
    std::lock_guard<std::mutex> lock(shelf_->mutex);
    return shelf_->made;
}

} // namespace kesfx
