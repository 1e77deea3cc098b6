// Files read and written by FFmpeg's demuxers and muxers through calls of
// our own, where its file protocol would cost a whole copy of every frame:
// - writing: a frame's bytes go from the packet to the file in one write,
//   not through a small buffer first (the file protocol refuses that);
// - reading for a count of the frames: the bytes of whole frames, which go
//   straight into a packet and never through the reader's buffer, can be
//   skipped instead of read.
// A context made here is marked as the caller's own (AVFMT_FLAG_CUSTOM_IO):
// FFmpeg does not close it, the FileIo does.
#pragma once

#include <stdint.h>

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace kesfx {

struct FileIo {
    int fd = -1;
    int64_t size = 0, pos = 0;
    bool skip_frames = false; // reading: skip reads of whole frames (see above)
    AVIOContext* io = nullptr;

    FileIo() = default;
    FileIo(const FileIo&) = delete;
    FileIo& operator=(const FileIo&) = delete;
    ~FileIo(); // closes without a word: close() says whether writing ended well
    // Flushes what is written and closes the file: 0, or FFmpeg's error.
    int close();
};

// `path` opened for reading into `file`; fails naming it.
void open_for_reading(const std::string& path, FileIo& file);
// A new file `path` (replacing one there) opened for writing into `file`;
// fails naming `shown` (the name the user gave).
void open_for_writing(const std::string& path, const std::string& shown, FileIo& file);

} // namespace kesfx
