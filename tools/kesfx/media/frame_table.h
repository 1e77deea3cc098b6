// Where the frames of a video stream lie: each frame's presentation time
// and whether decoding can start at it, in presentation order. The number
// of frames is the layer's length, which every render is given, so it must
// be known before the first frame is rendered.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kesfx {

struct FrameTable {
    std::vector<int64_t> times; // ascending, in the stream's time base
    std::vector<bool> key;      // decoding can start at this frame
    // Every frame has a time of its own, so a decoded frame's time says
    // which frame it is and seeks can land by time.
    bool seekable = false;
    // Taken on trust from the container's index, not read from the packets:
    // the frames decoded must bear it out (see VideoInput).
    bool listed = false;
    // Read from the packets: where the last packet of any stream ends, in
    // AV_TIME_BASE units (AV_NOPTS_VALUE when none has a time), to be held
    // against the duration the container declares.
    int64_t reached = AV_NOPTS_VALUE;

    int count() const { return static_cast<int>(times.size()); }
};

// The container's own index, when it lists every frame of `stream` as one
// that decoding can start from (MOV and AVI do for intra-coded video):
// then nothing needs to be read to know the frames. False otherwise.
bool frames_listed_by_container(AVStream* stream, FrameTable* table);

// One pass over the packets of stream `stream` of `path`, without decoding
// them; `format` is the container's, as the decoder found it, and a picture
// without a duration lasts `frame_length` (AV_TIME_BASE units). A NUT
// frame's header gives its size and the demuxer never looks inside the
// frame, so there the frames' bytes are skipped rather than read: the pass
// costs nothing like a second read of a raw video. Fails naming `path` when
// the file cannot be opened.
FrameTable frames_read_from_packets(const std::string& path, int stream, const AVInputFormat* format,
                                    int64_t frame_length);

} // namespace kesfx
