#include "tools/kesfx/media/frame_table.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "tools/kesfx/media/av_util.h"
#include "tools/kesfx/media/file_io.h"
#include "tools/kesfx/support/errors.h"

namespace kesfx {

namespace {

// Sorted into presentation order; seekable when every frame has a time of
// its own.
FrameTable table_of(std::vector<std::pair<int64_t, bool>> entries, bool all_timed)
{
    std::sort(entries.begin(), entries.end());
    for (size_t i = 1; all_timed && i < entries.size(); ++i)
        all_timed = entries[i].first != entries[i - 1].first;
    FrameTable t;
    t.seekable = all_timed && entries.size() > 1;
    for (const auto& e : entries) {
        t.times.push_back(e.first);
        t.key.push_back(e.second);
    }
    return t;
}

AvPtr<AVFormatContext> open_skipping(const std::string& path, const AVInputFormat* format, FileIo& file)
{
    open_for_reading(path, file);
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt)
        fail("cannot read " + path + ": out of memory");
    fmt->pb = file.io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    int r = avformat_open_input(&fmt, path.c_str(), format, nullptr); // frees fmt when it fails
    if (r < 0)
        fail("cannot read " + path + ": " + av_error(r));
    file.skip_frames = true; // from here on, NUT reads whole frames only into packets
    return AvPtr<AVFormatContext>(fmt);
}

AvPtr<AVFormatContext> open_plain(const std::string& path)
{
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "pattern_type", "none", 0); // a '%' in a file name is just a character
    AVFormatContext* fmt = nullptr;
    int r = avformat_open_input(&fmt, path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0)
        fail("cannot read " + path + ": " + av_error(r));
    return AvPtr<AVFormatContext>(fmt);
}

} // namespace

bool frames_listed_by_container(AVStream* stream, FrameTable* table)
{
    const int n = avformat_index_get_entries_count(stream);
    if (n < 1 || stream->nb_frames != n)
        return false;
    std::vector<std::pair<int64_t, bool>> entries;
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(stream, i);
        // A frame the container says to drop, one without bytes or one that
        // needs frames before it: the packets tell what the index cannot.
        if (!e || (e->flags & AVINDEX_DISCARD_FRAME) || !(e->flags & AVINDEX_KEYFRAME) || e->size <= 0 ||
            e->timestamp == AV_NOPTS_VALUE)
            return false;
        entries.push_back({e->timestamp, true});
    }
    *table = table_of(std::move(entries), true);
    if (!table->seekable && n > 1)
        return false; // two frames at one time: only the packets' order tells them apart
    table->listed = true;
    return true;
}

FrameTable frames_read_from_packets(const std::string& path, int stream, const AVInputFormat* format,
                                    int64_t frame_length)
{
    FileIo file; // outlives the context reading it
    AvPtr<AVFormatContext> fmt = format && strcmp(format->name, "nut") == 0 ? open_skipping(path, format, file)
                                                                            : open_plain(path);
    AvPtr<AVPacket> pkt(av_packet_alloc());
    std::vector<std::pair<int64_t, bool>> entries;
    bool all_timed = true;
    int64_t reached = AV_NOPTS_VALUE;
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
        if (pkt->pts != AV_NOPTS_VALUE) {
            int64_t end = av_rescale_q(pkt->pts + pkt->duration, fmt->streams[pkt->stream_index]->time_base,
                                       AV_TIME_BASE_Q);
            reached = std::max(reached, end + (pkt->duration == 0 && pkt->stream_index == stream ? frame_length : 0));
        }
        if (pkt->stream_index == stream) {
            int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            all_timed = all_timed && t != AV_NOPTS_VALUE;
            entries.push_back({t, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(pkt.get());
    }
    FrameTable t = table_of(std::move(entries), all_timed);
    t.reached = reached;
    return t;
}

} // namespace kesfx
