#include "tools/kesfx/pipeline/progress.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "tools/kesfx/support/errors.h"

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

Progress::~Progress()
{
    if (file_) {
        write_block(true);
        fclose(file_);
    }
}

void Progress::write_file(const std::string& path, double fps, bool replace)
{
    // An output like the others: a file that appeared since the checks is
    // replaced only when asked to.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0666);
    file_ = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!file_ && fd >= 0)
        close(fd);
    if (!file_ && errno == EEXIST)
        fail(path + " exists; use --force to replace it");
    if (!file_)
        fail("cannot write progress to " + path + ": " + strerror(errno));
    fps_ = fps > 0 ? fps : 25;
    write_block(false);
}

void Progress::replaying(int done, int total)
{
    replayed_ = done;
    replay_total_ = total;
    draw(done == 0 || done == total);
}

void Progress::written(int frames)
{
    if (frames == done_)
        return;
    done_ = frames;
    draw(done_ == total_);
    if (file_ && std::chrono::steady_clock::now() - last_block_ >= std::chrono::milliseconds(500))
        write_block(false);
}

void Progress::draw(bool force)
{
    if (!enabled_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    char line[256];
    if (done_ == 0 && replay_total_ > 0) {
        snprintf(line, sizeof line, "  replaying frames 0 to %d first: %d/%d", replay_total_ - 1, replayed_,
                 replay_total_);
        draw_status(what_ + line);
        return;
    }
    double seconds = std::chrono::duration<double>(now - start_).count();
    double fps = seconds > 0 && done_ > 0 ? done_ / seconds : 0;
    if (total_ <= 0) { // a stream of unknown length
        snprintf(line, sizeof line, "  frame %d  %.1f fps", done_, fps);
        draw_status(what_ + line);
        return;
    }
    char left[32] = "--:--";
    if (fps > 0) {
        long s = static_cast<long>((total_ - done_) / fps + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    }
    snprintf(line, sizeof line, "  frame %d/%d  %.1f fps  %s left", done_, total_, fps, left);
    draw_status(what_ + line);
}

void Progress::write_block(bool end)
{
    auto now = std::chrono::steady_clock::now();
    last_block_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    long long us = static_cast<long long>(done_ / fps_ * 1e6 + 0.5);
    fprintf(file_, "frame=%d\nfps=%.2f\nout_time_us=%lld\nout_time=%02lld:%02lld:%02lld.%06lld\nprogress=%s\n",
            done_, seconds > 0 ? done_ / seconds : 0.0, us, us / 3600000000LL, us / 60000000LL % 60,
            us / 1000000LL % 60, us % 1000000LL, end ? "end" : "continue");
    fflush(file_);
}

void Progress::finish(const std::string& summary)
{
    if (file_) {
        write_block(true);
        fclose(file_);
        file_ = nullptr;
    }
    if (!enabled_)
        return;
    if (!summary.empty())
        draw_status(summary);
    end_status();
    enabled_ = false;
}

} // namespace kesfx
