#include "tools/kesfx/media/input.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <set>
#include <limits>

#include "frame/host_api.h"
#include "tools/kesfx/media/av_util.h"
#include "tools/kesfx/media/frame_table.h"
#include "tools/kesfx/media/sequence_pattern.h"
#include "tools/kesfx/support/errors.h"

namespace kesfx {

namespace {

// What a user types for standard input, and the name messages give it.
const char kStandardInput[] = "-";
const char kStandardInputName[] = "standard input";

// The host describes an image with 16-bit coordinates: nothing larger can be
// rendered, so it is refused before any pixels are decoded.
const int kMaxSide = std::numeric_limits<decltype(PF_Rect::right)>::max();

void check_size(const std::string& path, int width, int height)
{
    if (width > kMaxSide || height > kMaxSide)
        fail("cannot render " + path + ": " + std::to_string(width) + " x " + std::to_string(height) +
             " is larger than " + std::to_string(kMaxSide) + " pixels on a side");
}

// Fail on damage the decoder detects, and on checksums that do not match.
const int kStrictRecognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;

int codec_props(const AVCodec* codec)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    return d ? d->props : 0;
}

// One file's video stream and its decoder.
class Decoder {
public:
    enum Next { kFrame, kEnd, kError };

    // Damaged input fails, unless `allow_damaged`: then a damaged picture
    // is decoded as FFmpeg's decoders conceal it, and damage() says why.
    void open(const std::string& path, bool allow_damaged)
    {
        path_ = path;
        allow_damaged_ = allow_damaged;
        struct stat st;
        const bool piped = path == kStandardInput;
        if (!piped && stat(path.c_str(), &st) != 0)
            fail("cannot read " + path + ": " + strerror(errno));
        if (!piped && S_ISDIR(st.st_mode))
            fail("cannot read " + path + ": it is a folder");
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "pattern_type", "none", 0); // a '%' in a file name is just a character
        AVFormatContext* fmt = nullptr;
        int r = avformat_open_input(&fmt, piped ? "pipe:0" : path.c_str(), nullptr, &opts);
        av_dict_free(&opts);
        if (r < 0)
            fail("cannot read " + path + ": " + av_error(r));
        fmt_.reset(fmt);
        if ((r = avformat_find_stream_info(fmt, nullptr)) < 0)
            fail("cannot read " + path + ": " + av_error(r));
        const AVCodec* codec = nullptr;
        index_ = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (index_ < 0 || !codec)
            fail("cannot read " + path + ": " + (index_ < 0 ? std::string("it holds no pictures") : "no decoder for its pictures"));
        check_size(path, stream()->codecpar->width, stream()->codecpar->height);
        dec_.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(dec_.get(), stream()->codecpar);
        dec_->thread_count = 0;
        // Threads within a frame only: a decoder working on several frames
        // at once drops a frame it cannot decode without saying so, and the
        // frames after it would silently take its place.
        dec_->thread_type = FF_THREAD_SLICE;
        // A decoder that finds damage fails rather than conceals it; one
        // that decodes each picture by itself can be asked again leniently
        // when damage is allowed. Others conceal and flag the picture.
        strict_ = !allow_damaged || (codec_props(codec) & AV_CODEC_PROP_INTRA_ONLY);
        if (strict_)
            dec_->err_recognition |= kStrictRecognition;
        if ((r = avcodec_open2(dec_.get(), codec, nullptr)) < 0)
            fail("cannot read " + path + ": " + av_error(r));
        pkt_.reset(av_packet_alloc());
        flushing_ = false;
        error_ = 0;
    }

    // Lets go of the file and the decoder's buffers; open() starts again.
    void close()
    {
        pkt_.reset();
        dec_.reset();
        fmt_.reset();
    }

    bool is_open() const { return fmt_ != nullptr; }

    AVStream* stream() const { return fmt_->streams[index_]; }
    AVFormatContext* format() const { return fmt_.get(); }

    // The next frame in output order. A packet the decoder rejects is an
    // error, not a frame to skip: the frames after it would move up and
    // take its place; so is a picture the decoder flags as concealed,
    // unless damage is allowed. error() and error_time() tell what and
    // where; damage() what was wrong with a picture given anyway.
    Next next(AVFrame* out)
    {
        damage_.clear();
        for (;;) {
            int r = avcodec_receive_frame(dec_.get(), out);
            if (r == 0) {
                const bool flagged = out->decode_error_flags || (out->flags & AV_FRAME_FLAG_CORRUPT);
                if (flagged && !allow_damaged_) {
                    int64_t t = out->pts != AV_NOPTS_VALUE ? out->pts : out->best_effort_timestamp;
                    av_frame_unref(out);
                    return failed(AVERROR_INVALIDDATA, t);
                }
                if (flagged && lenient_reason_.empty())
                    lenient_reason_ = av_error(AVERROR_INVALIDDATA);
                damage_.swap(lenient_reason_);
                lenient_reason_.clear();
                return kFrame;
            }
            if (r == AVERROR_EOF)
                return kEnd;
            if (r != AVERROR(EAGAIN))
                return failed(r, AV_NOPTS_VALUE);
            if (flushing_)
                return kEnd;
            r = av_read_frame(fmt_.get(), pkt_.get());
            if (r == AVERROR_EOF) {
                avcodec_send_packet(dec_.get(), nullptr);
                flushing_ = true;
                continue;
            }
            if (r < 0)
                fail("cannot read " + path_ + ": " + av_error(r));
            if (pkt_->stream_index == index_) {
                r = avcodec_send_packet(dec_.get(), pkt_.get());
                if (r < 0 && r != AVERROR(EAGAIN) && allow_damaged_ && strict_) {
                    // Once more as FFmpeg's own tools decode it.
                    lenient_reason_ = av_error(r);
                    dec_->err_recognition &= ~kStrictRecognition;
                    r = avcodec_send_packet(dec_.get(), pkt_.get());
                    dec_->err_recognition |= kStrictRecognition;
                }
                if (r < 0 && r != AVERROR(EAGAIN)) {
                    int64_t t = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
                    av_packet_unref(pkt_.get());
                    return failed(r, t);
                }
            }
            av_packet_unref(pkt_.get());
        }
    }

    // Goes to the key frame at or before `ts`; false when the file cannot seek.
    bool seek(int64_t ts)
    {
        if (av_seek_frame(fmt_.get(), index_, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(dec_.get());
        flushing_ = false;
        return true;
    }

    // The decoder's error after next() gave kError, and the time of the
    // packet it rejected (AV_NOPTS_VALUE when unknown).
    int error() const { return error_; }
    int64_t error_time() const { return error_time_; }
    // After next() gave a damaged picture (damage allowed): what FFmpeg
    // found wrong with it; else empty.
    const std::string& damage() const { return damage_; }

private:
    Next failed(int error, int64_t time)
    {
        error_ = error;
        error_time_ = time;
        return kError;
    }

    std::string path_;
    AvPtr<AVFormatContext> fmt_;
    AvPtr<AVCodecContext> dec_;
    AvPtr<AVPacket> pkt_;
    int index_ = -1;
    bool flushing_ = false;
    bool allow_damaged_ = false, strict_ = true;
    int error_ = 0;
    int64_t error_time_ = AV_NOPTS_VALUE;
    std::string lenient_reason_, damage_;
};

// The rate a stream declares; 0/1 when none.
AVRational frame_rate(const AVStream* s)
{
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

int64_t frame_time(const AVFrame* f)
{
    return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

// A decoded frame into `into`: straight when it has the input's size, else
// (the rare video whose size changes) scaled to it.
void convert(const AVFrame* frame, kes::Image& into, SwsContext** sws, SwsContext** fit_sws)
{
    if (frame->width == into.width && frame->height == into.height)
        return frame_to_image(frame, into, sws);
    kes::Image img = frame_to_image(frame, sws);
    *fit_sws = sws_getCachedContext(*fit_sws, img.width, img.height, AV_PIX_FMT_ARGB, into.width, into.height,
                                    AV_PIX_FMT_ARGB, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {img.bytes.data()};
    int src_stride[4] = {img.rowbytes};
    uint8_t* dst[4] = {into.bytes.data()};
    int dst_stride[4] = {into.rowbytes};
    if (*fit_sws)
        sws_scale(*fit_sws, src, src_stride, 0, img.height, dst, dst_stride);
}

// The one picture of an image file, left in `frame`; what was wrong with
// it when damage is allowed and it was damaged, else "".
std::string decode_one(const std::string& path, AVFrame* frame, bool allow_damaged)
{
    Decoder d;
    d.open(path, allow_damaged);
    if (d.next(frame) != Decoder::kFrame)
        fail("cannot decode " + path + ": " + av_error(d.error() ? d.error() : AVERROR_INVALIDDATA));
    return d.damage();
}

// Says once per frame that a damaged one is rendered as decoded.
class DamageWarnings {
public:
    void note(int index, const std::string& frame_name, const std::string& damage)
    {
        if (!damage.empty() && warned_.insert(index).second)
            warn(frame_name + " is damaged (" + damage + "); rendered as decoded");
    }

private:
    std::set<int> warned_;
};

std::string size_text(int w, int h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

class SequenceInput : public MediaInput {
public:
    SequenceInput(const std::string& path, const SequencePattern& pattern, bool allow_damaged)
        : allow_damaged_(allow_damaged)
    {
        numbers_ = existing_frames(pattern);
        if (numbers_.empty())
            fail("cannot read " + path + ": no files match it");
        for (long n : numbers_)
            files_.push_back(format_frame(pattern, n));
        count_ = static_cast<int>(numbers_.size());
        frame_.reset(av_frame_alloc());
        decode_one(files_[0], frame_.get(), allow_damaged_);
        check_size(files_[0], frame_->width, frame_->height);
        width_ = frame_->width;
        height_ = frame_->height;
        av_frame_unref(frame_.get());
        description_ = std::to_string(count_) + " images of " + size_text(width_, height_) + " (" + files_.front() +
                       (count_ > 1 ? " to " + files_.back() : "") + ")";
    }

    long number(int index) const override { return numbers_.at(index); }

    void decode(int index, kes::Image& into, const SideFrames*) override
    {
        std::string damage = decode_one(files_.at(index), frame_.get(), allow_damaged_);
        if (frame_->width != width_ || frame_->height != height_) {
            std::string size = size_text(frame_->width, frame_->height);
            av_frame_unref(frame_.get());
            fail(files_[index] + " is " + size + " but the sequence's first image is " + size_text(width_, height_));
        }
        damaged_.note(index, files_[index], damage);
        frame_to_image(frame_.get(), into, &sws_);
        av_frame_unref(frame_.get());
    }

    ~SequenceInput() override { sws_freeContext(sws_); }

private:
    std::vector<long> numbers_;
    AvPtr<AVFrame> frame_;
    SwsContext* sws_ = nullptr;
    bool allow_damaged_;
    DamageWarnings damaged_;
};

class VideoInput : public MediaInput {
public:
    VideoInput(const std::string& path, bool allow_damaged) : path_(path), allow_damaged_(allow_damaged)
    {
        files_.push_back(path);
        frame_.reset(av_frame_alloc());
        rewind();
        // Damage allowed, the frames there are are rendered: only the
        // packets tell how many, whatever the index says.
        if (allow_damaged_ || !frames_listed_by_container(dec_.stream(), &table_)) {
            table_ = frames_read_from_packets(path_, dec_.stream()->index, dec_.format()->iformat, frame_length());
            if (table_.count() == 0)
                fail("cannot read " + path_ + ": it holds no pictures");
            check_complete(table_.reached);
        }
        count_ = table_.count();
        decode_to(0, nullptr, true);
        check_size(path, frame_->width, frame_->height);
        width_ = frame_->width;
        height_ = frame_->height;
        av_frame_unref(frame_.get());
        AVRational rate = frame_rate(dec_.stream());
        if (count_ > 1 && rate.num > 0)
            fps_ = rate;
        release_if_single();
        description_ = count_ == 1 ? "an image of " + size_text(width_, height_)
                                   : std::to_string(count_) + " frames of " + size_text(width_, height_) + " video";
    }

    ~VideoInput() override
    {
        sws_freeContext(sws_);
        sws_freeContext(fit_sws_);
    }

    void decode(int index, kes::Image& into, const SideFrames* side) override
    {
        decode_to(index, side, true);
        convert(frame_.get(), into, &sws_, &fit_sws_);
        av_frame_unref(frame_.get());
        release_if_single();
    }

private:
    // How long a picture without a duration lasts, in AV_TIME_BASE units.
    int64_t frame_length() const
    {
        const AVRational rate = frame_rate(dec_.stream());
        return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q) : 0;
    }

    // A file cut short: its packets end before the duration its container
    // declares (all streams together, so a longer sound track is no cut).
    void check_complete(int64_t reached)
    {
        const int64_t frame_length = this->frame_length();
        AVFormatContext* fmt = dec_.format();
        if (fmt->duration <= 0 || fmt->duration_estimation_method != AVFMT_DURATION_FROM_STREAM ||
            reached == AV_NOPTS_VALUE)
            return;
        // Half a frame for rounding (0.1 s when the rate is unknown): one
        // frame missing is a cut.
        const int64_t slack = frame_length > 0 ? frame_length / 2 : AV_TIME_BASE / 10;
        int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
        if (reached - start >= fmt->duration - slack)
            return;
        char text[160];
        snprintf(text, sizeof text, "it holds %d frames (%.2f s) but its container declares %.2f s", count_,
                 (reached - start) / double(AV_TIME_BASE), fmt->duration / double(AV_TIME_BASE));
        if (!allow_damaged_)
            fail("cannot read " + path_ + ": " + text);
        warn(path_ + ": " + text + "; rendering the frames there are");
    }

    // A single picture is not read again soon: the decoder's buffers (as
    // large as the picture) go now, not at the end of the render.
    void release_if_single()
    {
        if (count_ == 1) {
            dec_.close();
            positioned_ = false;
        }
    }

    void rewind()
    {
        dec_.open(path_, allow_damaged_);
        positioned_ = true;
        next_ = 0;
        decoded_ = 0;
    }

    // The frames the container's index lists were taken on trust, and the
    // decoded ones do not bear them out (a frame at another time than its
    // place in the index, or the stream ending early): the packets are read
    // after all. The count stays what every render was given, so a file that
    // holds another number of frames than its index lists fails.
    void read_packets_after_all()
    {
        FrameTable read = frames_read_from_packets(path_, dec_.stream()->index, dec_.format()->iformat, frame_length());
        if (read.count() != count_)
            fail("cannot read " + path_ + ": it holds " + std::to_string(read.count()) + " frames, but its index lists " +
                 std::to_string(count_));
        table_ = std::move(read);
    }

    int index_of(int64_t t) const
    {
        auto it = std::upper_bound(table_.times.begin(), table_.times.end(), t);
        return it == table_.times.begin() ? 0 : static_cast<int>(it - table_.times.begin()) - 1;
    }

    int key_at_or_before(int index) const
    {
        while (index > 0 && !table_.key[index])
            --index;
        return index;
    }

    bool key_between(int from, int to) const // a key frame in (from, to]
    {
        if (!table_.seekable)
            return false;
        for (int i = from + 1; i <= to; ++i)
            if (table_.key[i])
                return true;
        return false;
    }

    // Decodes up to frame `index` and leaves it in frame_, from where the
    // decoder is when that frame lies ahead without a key frame between,
    // else from a seek to the key frame before it, else from the start.
    void decode_to(int index, const SideFrames* side, bool may_retry)
    {
        if (!dec_.is_open())
            rewind();
        bool forward = positioned_ && index >= next_ && !key_between(next_, index);
        bool sought = false;
        if (!forward) {
            sought = table_.seekable && index > 0 && dec_.seek(table_.times[key_at_or_before(index)]);
            if (sought)
                positioned_ = false;
            else
                rewind();
        }
        bool first = !forward;
        int last_seen = -1;
        for (;;) {
            Decoder::Next got = dec_.next(frame_.get());
            if (got == Decoder::kError) {
                positioned_ = false;
                int64_t t = dec_.error_time();
                fail_at(table_.seekable && t != AV_NOPTS_VALUE ? index_of(t) : index, dec_.error());
            }
            if (got == Decoder::kEnd) {
                positioned_ = false;
                if (table_.listed) {
                    read_packets_after_all();
                    return decode_to(index, side, may_retry);
                }
                // The stream ended before the frame (a packet that gave no
                // picture): show the last frame there is.
                if (last_seen >= 0 && may_retry)
                    return decode_to(last_seen, side, false);
                fail_at(index, AVERROR_INVALIDDATA);
            }
            int at = table_.seekable ? index_of(frame_time(frame_.get())) : decoded_++;
            // Frames from the index follow each other from where decoding
            // started, each at its own time, or the index is not to be trusted.
            if (table_.listed && (table_.times[at] != frame_time(frame_.get()) || (positioned_ && at != next_))) {
                av_frame_unref(frame_.get());
                positioned_ = false;
                read_packets_after_all();
                return decode_to(index, side, may_retry);
            }
            next_ = at + 1;
            positioned_ = true;
            damaged_.note(at, count_ > 1 ? path_ + ": frame " + std::to_string(at) : path_, dec_.damage());
            if (at > index && first && sought) {
                // The seek landed past the frame: start over from the beginning.
                rewind();
                sought = false;
                continue;
            }
            first = false;
            if (at < index) {
                last_seen = at;
                if (std::shared_ptr<kes::Image> img = side ? side->want(at) : nullptr) {
                    convert(frame_.get(), *img, &sws_, &fit_sws_);
                    side->keep(at, std::move(img));
                }
                av_frame_unref(frame_.get());
                continue;
            }
            return;
        }
    }

    [[noreturn]] void fail_at(int index, int error)
    {
        fail("cannot read " + path_ + ": " + (count_ > 1 ? "frame " + std::to_string(index) + ": " : "") +
             av_error(error));
    }

    std::string path_;
    bool allow_damaged_;
    DamageWarnings damaged_;
    Decoder dec_;
    AvPtr<AVFrame> frame_;
    SwsContext* sws_ = nullptr;
    SwsContext* fit_sws_ = nullptr;
    FrameTable table_;
    bool positioned_ = false; // the decoder gives frame next_ next
    int next_ = 0;
    int decoded_ = 0; // frames given since the start, when times are unknown
};

// Standard input: a stream read once, front to back. Frames are decoded as
// the render comes to them and kept here until it takes them, the ones it
// skips offered to its cache; a frame gone by cannot be read again.
class StreamInput : public MediaInput {
public:
    StreamInput(std::optional<int> length, bool allow_damaged)
    {
        frame_.reset(av_frame_alloc());
        dec_.open(kStandardInput, allow_damaged);
        if (!decode_next())
            fail(std::string("cannot read ") + kStandardInputName + ": it holds no pictures");
        width_ = ahead_.front().width;
        height_ = ahead_.front().height;
        check_size(kStandardInputName, width_, height_);
        AVRational rate = frame_rate(dec_.stream());
        if (rate.num > 0)
            fps_ = rate;
        count_ = length.value_or(declared_length());
        description_ = std::string("a stream of ") + size_text(width_, height_) + " video on " + kStandardInputName;
    }

    ~StreamInput() override
    {
        sws_freeContext(sws_);
        sws_freeContext(fit_sws_);
    }

    bool streamed() const override { return true; }

    bool has_frame(int index) override
    {
        if (index >= count_)
            return false;
        while (front_ + static_cast<int>(ahead_.size()) <= index)
            if (!decode_next())
                return false;
        return true;
    }

    void decode(int index, kes::Image& into, const SideFrames* side) override
    {
        if (index < front_)
            fail(std::string("cannot read frame ") + std::to_string(index) + " of " + kStandardInputName +
                 " again: a stream is read once, and the frame was let go (give --cache-mb more room)");
        if (!has_frame(index))
            fail(std::string(kStandardInputName) + " ended after " + std::to_string(front_ + ahead_.size()) +
                 " frames, before frame " + std::to_string(index));
        for (; front_ < index; ++front_, ahead_.pop_front())
            if (std::shared_ptr<kes::Image> img = side ? side->want(front_) : nullptr) {
                copy_image(ahead_.front(), *img);
                side->keep(front_, std::move(img));
            }
        copy_image(ahead_.front(), into);
        ahead_.pop_front();
        ++front_;
    }

private:
    static void copy_image(const kes::Image& from, kes::Image& to)
    {
        for (int32_t y = 0; y < from.height; ++y)
            memcpy(to.px(0, y), from.px(0, y), static_cast<size_t>(from.width) * 4);
    }

    // The length the stream's header gives, in frames, or kUnknownLength: a
    // stream on a pipe can declare it, but its end cannot be looked at.
    int declared_length() const
    {
        AVStream* s = dec_.stream();
        if (s->nb_frames > 0 && s->nb_frames < kUnknownLength)
            return static_cast<int>(s->nb_frames);
        if (fps_.num <= 0)
            return kUnknownLength;
        int64_t n = 0;
        if (s->duration > 0)
            n = av_rescale_q(s->duration, s->time_base, av_inv_q(fps_));
        else if (dec_.format()->duration > 0 &&
                 dec_.format()->duration_estimation_method == AVFMT_DURATION_FROM_STREAM) // not a guess from the bit rate
            n = av_rescale_q(dec_.format()->duration, AV_TIME_BASE_Q, av_inv_q(fps_));
        return n > 0 && n < kUnknownLength ? static_cast<int>(n) : kUnknownLength;
    }

    bool decode_next()
    {
        if (ended_)
            return false;
        Decoder::Next got = dec_.next(frame_.get());
        if (got == Decoder::kError)
            fail(std::string("cannot read ") + kStandardInputName + ": frame " +
                 std::to_string(front_ + ahead_.size()) + ": " + av_error(dec_.error()));
        if (got == Decoder::kEnd) {
            ended_ = true;
            return false;
        }
        const int index = front_ + static_cast<int>(ahead_.size());
        damaged_.note(index, std::string(kStandardInputName) + ": frame " + std::to_string(index), dec_.damage());
        kes::Image img = kes::Image::make(width_ ? width_ : frame_->width, height_ ? height_ : frame_->height);
        convert(frame_.get(), img, &sws_, &fit_sws_);
        ahead_.push_back(std::move(img));
        av_frame_unref(frame_.get());
        return true;
    }

    Decoder dec_;
    DamageWarnings damaged_;
    AvPtr<AVFrame> frame_;
    SwsContext* sws_ = nullptr;
    SwsContext* fit_sws_ = nullptr;
    std::deque<kes::Image> ahead_; // decoded, not yet taken: frames front_, front_ + 1, ...
    int front_ = 0;
    bool ended_ = false;
};

} // namespace

kes::Image MediaInput::read(int index)
{
    kes::Image img = kes::Image::make(width_, height_);
    decode(index, img);
    return img;
}

std::unique_ptr<MediaInput> open_input(const std::string& path, std::optional<int> length, bool allow_damaged)
{
    quiet_av_log();
    if (path == kStandardInput)
        return std::make_unique<StreamInput>(length, allow_damaged);
    SequencePattern pattern;
    if (parse_pattern(path, &pattern))
        return std::make_unique<SequenceInput>(path, pattern, allow_damaged);
    return std::make_unique<VideoInput>(path, allow_damaged);
}

} // namespace kesfx
