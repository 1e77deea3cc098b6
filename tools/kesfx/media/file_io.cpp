#include "tools/kesfx/media/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

extern "C" {
#include <libavutil/mem.h>
}

#include "tools/kesfx/support/errors.h"

namespace kesfx {

namespace {

const int kBuffer = 1 << 15;

int read_file(void* opaque, uint8_t* buf, int n)
{
    FileIo& f = *static_cast<FileIo*>(opaque);
    const bool into_buffer = buf >= f.io->buffer && buf < f.io->buffer + f.io->buffer_size;
    if (f.skip_frames && !into_buffer && f.pos + n <= f.size) {
        f.pos += n;
        return n;
    }
    ssize_t r;
    do
        r = pread(f.fd, buf, static_cast<size_t>(n), f.pos);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return AVERROR(errno);
    if (r == 0)
        return AVERROR_EOF;
    f.pos += r;
    return static_cast<int>(r);
}

int write_file(void* opaque, uint8_t* buf, int n)
{
    FileIo& f = *static_cast<FileIo*>(opaque);
    for (int done = 0; done < n;) {
        ssize_t r = pwrite(f.fd, buf + done, static_cast<size_t>(n - done), f.pos);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return AVERROR(r < 0 ? errno : EIO);
        done += static_cast<int>(r);
        f.pos += r;
        f.size = std::max(f.size, f.pos);
    }
    return n;
}

int64_t seek_file(void* opaque, int64_t offset, int whence)
{
    FileIo& f = *static_cast<FileIo*>(opaque);
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return f.size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = f.pos + offset; break;
    case SEEK_END: to = f.size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    f.pos = to;
    return to;
}

void make_context(FileIo& file, bool writing, const std::string& shown)
{
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    file.io = buffer ? avio_alloc_context(buffer, kBuffer, writing, &file, writing ? nullptr : read_file,
                                          writing ? write_file : nullptr, seek_file)
                     : nullptr;
    if (!file.io) {
        av_free(buffer);
        fail("cannot " + std::string(writing ? "write " : "read ") + shown + ": out of memory");
    }
    file.io->direct = writing; // whole frames in one write each
}

} // namespace

FileIo::~FileIo()
{
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0)
        ::close(fd);
}

int FileIo::close()
{
    int error = 0;
    if (io) {
        avio_flush(io);
        error = io->error;
    }
    if (fd >= 0 && ::close(fd) != 0 && !error)
        error = AVERROR(errno);
    fd = -1;
    return error;
}

void open_for_reading(const std::string& path, FileIo& file)
{
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0)
        fail("cannot read " + path + ": " + strerror(errno));
    file.size = st.st_size;
    make_context(file, false, path);
}

void open_for_writing(const std::string& path, const std::string& shown, FileIo& file)
{
    file.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd < 0)
        fail("cannot write " + shown + ": " + strerror(errno));
    make_context(file, true, shown);
}

} // namespace kesfx
