#include "tools/kesfx/progress.h"

#include <stdio.h>
#include <unistd.h>

namespace kesfx {

bool progress_wanted(bool quiet)
{
    return !quiet && isatty(STDERR_FILENO);
}

Progress::Progress(std::string what, int total, bool enabled)
    : what_(std::move(what)), total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now())
{
    draw(true);
}

void Progress::frame_done()
{
    ++done_;
    draw(done_ == total_);
}

void Progress::draw(bool force)
{
    if (!enabled_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double fps = seconds > 0 && done_ > 0 ? done_ / seconds : 0;
    char left[32] = "--:--";
    if (fps > 0) {
        long s = static_cast<long>((total_ - done_) / fps + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    }
    fprintf(stderr, "\r\033[K%s  frame %d/%d  %.1f fps  %s left", what_.c_str(), done_, total_, fps, left);
    fflush(stderr);
}

void Progress::finish(const std::string& summary)
{
    if (!enabled_)
        return;
    if (summary.empty())
        fprintf(stderr, "\n");
    else
        fprintf(stderr, "\r\033[K%s\n", summary.c_str());
    enabled_ = false;
}

} // namespace kesfx
