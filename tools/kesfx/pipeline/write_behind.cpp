#include "tools/kesfx/pipeline/write_behind.h"

namespace kesfx {

WriteBehind::WriteBehind(Write write, size_t depth) : write_(std::move(write)), depth_(depth)
{
    if (depth_ > 0)
        thread_ = std::thread([this] { loop(); });
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WriteBehind::rethrow()
{
    if (error_)
        std::rethrow_exception(error_);
}

void WriteBehind::push(int index, std::shared_ptr<kes::Image> frame)
{
    if (depth_ == 0) {
        rethrow();
        try {
            write_(index, std::move(frame));
        } catch (...) {
            error_ = std::current_exception();
            throw;
        }
        written_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return error_ || queue_.size() < depth_; });
    rethrow();
    queue_.emplace_back(index, std::move(frame));
    changed_.notify_all();
}

void WriteBehind::finish()
{
    if (depth_ == 0)
        return rethrow();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return error_ || (queue_.empty() && !writing_); });
    rethrow();
}

void WriteBehind::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_)
            return;
        auto [index, frame] = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        changed_.notify_all();
        lock.unlock();
        std::exception_ptr error;
        try {
            write_(index, std::move(frame));
            written_.fetch_add(1, std::memory_order_relaxed);
        } catch (...) {
            error = std::current_exception();
        }
        frame.reset();
        lock.lock();
        writing_ = false;
        if (error) {
            error_ = error;
            queue_.clear(); // nothing after a frame that failed is written
        }
        changed_.notify_all();
    }
}

} // namespace kesfx
