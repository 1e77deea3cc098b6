// Damaged footage: whatever a file holds, reading it gives frames of the
// size the input declares or fails with kesfx's own error; never a crash, a
// read outside a buffer (the sanitizer build runs this too) or another kind
// of exception.
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/kesfx/kesfx_support.h"
#include "tools/kesfx/media/input.h"
#include "tools/kesfx/support/errors.h"

namespace fs = std::filesystem;

namespace kes::test {
namespace {

// `from` copied into `to` packet by packet, with one option of the muxer's.
void remux(const std::string& from, const std::string& to, const char* option, const char* value)
{
    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, from.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()), 0);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar);
        s->time_base = in->streams[i]->time_base;
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, option, value, 0);
    ASSERT_GE(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, &opts), 0);
    av_dict_free(&opts);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[pkt->stream_index]->time_base);
        ASSERT_GE(av_interleaved_write_frame(out, pkt), 0);
    }
    av_packet_free(&pkt);
    ASSERT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// Reads frames of `path` as kesfx does: the first, a few more and the last.
// Empty when all of them read at the size the input declares, else what
// went wrong other than a kesfx failure.
std::string read_or_fail(const std::string& path)
{
    try {
        auto in = kesfx::open_input(path);
        if (in->count() < 1 || in->width() < 1 || in->height() < 1)
            return "opened with " + std::to_string(in->count()) + " frames of " + std::to_string(in->width()) + "x" +
                   std::to_string(in->height());
        for (int i : {0, 1, 2, in->count() - 1}) {
            if (i >= in->count())
                continue;
            Image img = in->read(i);
            if (img.width != in->width() || img.height != in->height())
                return "frame " + std::to_string(i) + " is " + std::to_string(img.width) + "x" +
                       std::to_string(img.height);
        }
    } catch (const kesfx::Failure& f) {
        if (std::string(f.what()).find(path) == std::string::npos && path.find('%') == std::string::npos)
            return std::string("a failure that does not name the file: ") + f.what();
    } catch (const std::exception& e) {
        return std::string("exception ") + e.what();
    }
    return "";
}

// A video cut short fails, naming the file: its container declares more
// than it holds, or the cut lies inside a frame's data. With damage
// allowed it reads as the frames before the cut, exactly. (A .mov keeps
// its index at the end, so a cut one fails to open at all.) The raw NUT
// frames are larger than a read buffer, so counting them skips their bytes;
// nearly every cut lands inside one of them.
TEST(KesfxDamagedInputs, CutVideoFailsOrReadsTheFramesBeforeTheCutWhenAllowed)
{
    TempDir dir;
    struct Case {
        const char *file, *codec;
        std::vector<Image> clip;
        bool some_between_frames;
    };
    for (const Case& c : {Case{"whole.mkv", "", coded_clip(8, 6, 8), true},
                          Case{"whole.nut", "rawvideo", coded_clip(128, 72, 8), false}}) {
        SCOPED_TRACE(c.file);
        write_sequence(dir / c.file, c.clip, 0, c.codec);
        const std::string whole = file_bytes(dir / c.file);
        const std::string cut = dir / (std::string("cut") + fs::path(c.file).extension().string());
        int shorter = 0;
        for (size_t keep = whole.size() / 3; keep < whole.size(); keep += whole.size() / 11) {
            SCOPED_TRACE(keep);
            write_bytes(cut, whole.substr(0, keep));
            for (bool allowed : {false, true}) {
                SCOPED_TRACE(allowed ? "damage allowed" : "strict");
                try {
                    std::vector<Image> frames = read_all(cut, allowed);
                    ASSERT_LE(frames.size(), c.clip.size());
                    if (!allowed) {
                        EXPECT_EQ(frames.size(), c.clip.size()) << "a cut read without a word";
                    }
                    for (size_t i = 0; i < frames.size(); ++i)
                        EXPECT_TRUE(frames[i].same_pixels(c.clip[i])) << "frame " << i;
                    shorter += frames.size() < c.clip.size();
                } catch (const kesfx::Failure& f) {
                    EXPECT_NE(std::string(f.what()).find(cut), std::string::npos) << f.what();
                }
            }
        }
        if (c.some_between_frames) {
            EXPECT_GT(shorter, 0);
        }
    }
}

// A MOV written for streaming keeps its index before the frames: cut short
// between two frames, it still lists every frame and every frame it holds is
// whole. Reading it fails naming the file (at the latest once the frames run
// out), rather than giving fewer frames than the index lists or the last one
// again in their place.
TEST(KesfxDamagedInputs, VideoThatHoldsFewerFramesThanItsIndexListsFails)
{
    TempDir dir;
    std::vector<Image> clip = coded_clip(64, 48, 6);
    write_sequence(dir / "whole.mov", clip, 0);
    remux(dir / "whole.mov", dir / "front.mov", "movflags", "+faststart");
    // Cut where frame 4 begins: whole frames, then none.
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, (dir / "front.mov").c_str(), nullptr, nullptr), 0);
    const AVIndexEntry* fifth = avformat_index_get_entry(fmt->streams[0], 4);
    ASSERT_NE(fifth, nullptr);
    const int64_t cut_at = fifth->pos;
    avformat_close_input(&fmt);
    write_bytes(dir / "cut.mov", file_bytes(dir / "front.mov").substr(0, static_cast<size_t>(cut_at)));
    try {
        auto in = kesfx::open_input(dir / "cut.mov");
        for (int i = 0; i < in->count(); ++i)
            EXPECT_TRUE(in->read(i).same_pixels(clip.at(i))) << "frame " << i;
        ADD_FAILURE() << "a cut file read as " << in->count() << " frames";
    } catch (const kesfx::Failure& f) {
        EXPECT_NE(std::string(f.what()).find("cut.mov"), std::string::npos) << f.what();
    }
}

// Mutations of small files from kesfx's own writer, as an image sequence of
// one file and as videos: flipped bits, cuts, inserted and removed bytes,
// and length or size fields overwritten with extreme values. Seeded, so a
// failure repeats; the seed and mutation are in its message.
TEST(KesfxDamagedInputs, MutatedFilesReadOrFailCleanly)
{
    TempDir dir;
    struct Seed {
        std::string name, pattern;
        int count;
        std::string bytes;
    };
    std::vector<Seed> seeds;
    for (const char* ext : {"png", "tif", "bmp"})
        seeds.push_back({std::string("seed.") + ext, std::string("m_%d.") + ext, 80, ""});
    for (const char* ext : {"mov", "mkv"})
        seeds.push_back({std::string("seed.") + ext, std::string("m.") + ext, 40, ""});
    for (Seed& s : seeds) {
        if (s.pattern.find('%') != std::string::npos)
            write_sequence(dir / s.name, coded_clip(7, 5, 1), 0);
        else
            write_sequence(dir / s.name, coded_clip(7, 5, 3), 0);
        s.bytes = file_bytes(dir / s.name);
        ASSERT_EQ(read_or_fail(dir / s.name), "") << s.name; // the seeds themselves read
    }

    std::mt19937 rng(20240611);
    auto below = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    const uint32_t extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const Seed& s : seeds)
        for (int m = 0; m < s.count; ++m) {
            std::string bytes = s.bytes, what;
            for (int k = 0, edits = 1 + static_cast<int>(below(3)); k < edits && !bytes.empty(); ++k) {
                size_t at = below(bytes.size());
                switch (below(5)) {
                case 0:
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
                    what += " flip bit at " + std::to_string(at);
                    break;
                case 1:
                    bytes.resize(at);
                    what += " cut at " + std::to_string(at);
                    break;
                case 2: {
                    std::string junk(1 + below(16), '\0');
                    for (char& c : junk)
                        c = static_cast<char>(rng());
                    bytes.insert(at, junk);
                    what += " insert " + std::to_string(junk.size()) + " at " + std::to_string(at);
                    break;
                }
                case 3: {
                    size_t n = 1 + below(std::min<size_t>(16, bytes.size() - at));
                    bytes.erase(at, n);
                    what += " remove " + std::to_string(n) + " at " + std::to_string(at);
                    break;
                }
                default: { // a 16- or 32-bit field, either byte order
                    uint32_t v = extremes[below(std::size(extremes))];
                    size_t width = below(2) ? 4 : 2;
                    bool big = below(2);
                    for (size_t b = 0; b < width && at + b < bytes.size(); ++b)
                        bytes[at + b] = static_cast<char>(v >> (8 * (big ? width - 1 - b : b)));
                    what += " set " + std::to_string(width * 8) + "-bit " + (big ? "BE " : "LE ") +
                            std::to_string(v) + " at " + std::to_string(at);
                    break;
                }
                }
            }
            std::string name = s.pattern;
            if (size_t pct = name.find("%d"); pct != std::string::npos)
                name.replace(pct, 2, "1");
            write_bytes(dir / name, bytes);
            EXPECT_EQ(read_or_fail(dir / s.pattern), "") << s.name << " mutation " << m << ":" << what;
        }
}

} // namespace
} // namespace kes::test
