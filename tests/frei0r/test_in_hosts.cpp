// The modules in the hosts themselves, headless: FFmpeg's frei0r filter,
// melt (the command line of MLT, which Kdenlive and Shotcut render with;
// also from an MLT XML project, the form their projects take) and
// GStreamer's frei0r elements. Every frame must equal kesfx's render of the
// same clip with the same settings, alpha included.
#include <stdio.h>

#include <random>

#include <gtest/gtest.h>

#include "tests/frei0r/frei0r_support.h"
#include "tests/frei0r/host_programs.h"
#include "tests/support/files.h"

namespace kes::test {
namespace {

enum class Host { ffmpeg, melt, mlt_xml, gstreamer };

const char* host_name(Host h)
{
    switch (h) {
    case Host::ffmpeg: return "ffmpeg";
    case Host::melt: return "melt";
    case Host::mlt_xml: return "mlt_xml";
    case Host::gstreamer: return "gstreamer";
    }
    return "";
}

struct Case {
    const char* module;
    int32_t width, height;
    std::vector<Frei0rSetting> frei0r;
    std::vector<std::string> kesfx; // the same settings as kesfx's --set
    bool in_order_only = false;     // reproduces only where one instance renders each frame once, in order
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"kesgrain", 720, 576, {}, {}},
        {"kesgrain", 853, 481, {{0, 0.04}}, {"Amound=4"}},
        {"kesrelief", 853, 481, {}, {}},
        {"kesrelief", 720, 576, {{0, std::string("Bump")}, {1, 0.7}, {2, 0.2}, {3, 0.1}},
         {"Method=Bump", "Light=179", "Ambient=51", "Sensitivity=26"}},
        {"kesbands", 720, 576, {}, {}},
        {"kesbands", 853, 481, {{0, 0.2}, {1, 0.1}, {2, 1.0}}, {"Size=51", "Space=26", "Offset=255"}},
        {"keslenswarp", 853, 481, {}, {}},
        {"keslenswarp", 720, 576, {{0, 1.0}}, {"Amound=10"}},
        // With Animate on, the pattern runs on from render to render in the
        // module: FFmpeg and a gst-launch pipeline render each frame once, in
        // order, on one instance.
        {"keslenswarp", 640, 360, {{1, 1.0}}, {"Animate=on"}, true},
    };
    return all;
}

const int kFrames = 3;

struct HostCase {
    Host host;
    size_t index;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << host_name(c.host) << " " << cases()[c.index].module << " #" << c.index;
}

std::string case_name(const ::testing::TestParamInfo<HostCase>& info)
{
    return std::string(host_name(info.param.host)) + "_" + cases()[info.param.index].module + "_" +
           std::to_string(info.param.index);
}

std::vector<HostCase> host_cases()
{
    std::vector<HostCase> out;
    for (Host h : {Host::ffmpeg, Host::melt, Host::mlt_xml, Host::gstreamer})
        for (size_t i = 0; i < cases().size(); ++i)
            if (h == Host::ffmpeg || h == Host::gstreamer || !cases()[i].in_order_only)
                out.push_back({h, i});
    return out;
}

// GStreamer's names for the element and its properties: lower case, runs of
// anything but letters, digits, '-' and '+' as '-'.
std::string gst_name(const std::string& name)
{
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        out += isalnum(u) || c == '-' || c == '+' ? static_cast<char>(tolower(u)) : '-';
    }
    return isalpha(static_cast<unsigned char>(out[0])) ? out : "param-" + out;
}

std::string number(double v)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

struct Param {
    std::string name;
    int type;
    Frei0rValue default_value;
};

std::vector<Param> params_of(const Frei0rModule& m)
{
    f0r_plugin_info_t info{};
    m.get_plugin_info(&info);
    f0r_instance_t inst = m.construct(8, 8);
    std::vector<Param> out;
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        m.get_param_info(&p, i);
        Param param{p.name, p.type, 0.0};
        if (p.type == F0R_PARAM_STRING) {
            const char* text = nullptr;
            m.get_param_value(inst, &text, i);
            param.default_value = std::string(text);
        } else {
            double d = 0;
            m.get_param_value(inst, &d, i);
            param.default_value = d;
        }
        out.push_back(param);
    }
    m.destruct(inst);
    return out;
}

// A value as each host's syntax spells it.
std::string spelled(const Param& p, const Frei0rValue& v, Host host)
{
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    double d = std::get<double>(v);
    if (p.type != F0R_PARAM_BOOL)
        return number(d);
    bool on = d >= 0.5;
    switch (host) {
    case Host::ffmpeg: return on ? "y" : "n";
    case Host::gstreamer: return on ? "true" : "false";
    default: return on ? "1" : "0";
    }
}

class InHosts : public ::testing::TestWithParam<HostCase> {
protected:
    void SetUp() override
    {
        const HostCase& hc = GetParam();
        c_ = &cases()[hc.index];
        host_ = hc.host;
        if (find_program("ffmpeg").empty())
            GTEST_SKIP() << "ffmpeg not found; it makes the clips (scripts/install-deps.sh installs it)";
        module_ = load_module(c_->module);
        ASSERT_TRUE(module_);
        f0r_plugin_info_t info{};
        module_->get_plugin_info(&info);
        title_ = info.name;
        params_ = params_of(*module_);
        env_ = {"FREI0R_PATH=" + module_dir(), "GST_REGISTRY=" + dir_ / "gst-registry.bin",
                "XDG_CACHE_HOME=" + dir_.path(), "HOME=" + dir_.path(), "LADSPA_PATH=" + dir_.path()};
        std::string missing = missing_host();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        // FFmpeg 5.1's frei0r filter zeroes the last rows of frames whose
        // rows are not a multiple of 64 bytes: it is given widths that are
        // multiples of 16.
        width_ = host_ == Host::ffmpeg ? c_->width / 16 * 16 : c_->width;
        height_ = c_->height;
    }

    // Why this host cannot run here, or "".
    std::string missing_host()
    {
        switch (host_) {
        case Host::ffmpeg: {
            ProgramRun r = run_program({"sh", "-c", "ffmpeg -hide_banner -filters | grep -q ' frei0r '"}, dir_.path());
            return r.exit_code == 0 ? "" : "this ffmpeg has no frei0r filter";
        }
        case Host::melt:
        case Host::mlt_xml: {
            if (find_program("melt").empty())
                return "melt not found (Debian's package melt)";
            ProgramRun r = run_program({"sh", "-c", std::string("melt -query filters | grep -q 'frei0r.") +
                                                        c_->module + "'"},
                                       dir_.path(), env_);
            return r.exit_code == 0 ? ""
                                    : "melt has no frei0r module, or lists no frei0r." + std::string(c_->module);
        }
        case Host::gstreamer: {
            if (find_program("gst-launch-1.0").empty() || find_program("gst-inspect-1.0").empty())
                return "gst-launch-1.0 not found (Debian's package gstreamer1.0-tools)";
            ProgramRun r = run_program({"gst-inspect-1.0", "rawvideoparse"}, dir_.path(), env_);
            if (r.exit_code != 0)
                return "GStreamer's rawvideoparse not found (gstreamer1.0-plugins-bad)";
            r = run_program({"gst-inspect-1.0", element()}, dir_.path(), env_);
            return r.exit_code == 0 ? ""
                                    : "GStreamer has no frei0r element " + element() + " (gstreamer1.0-plugins-bad)";
        }
        }
        return "";
    }

    std::string element() const { return "frei0r-filter-" + gst_name(title_); }

    // A clip of kFrames frames of random bytes, alpha included: in.rgba
    // (raw) and in.nut (the same, for the hosts that read files).
    void make_clip()
    {
        std::mt19937 rng(static_cast<uint32_t>(GetParam().index) + 1);
        std::string bytes(static_cast<size_t>(width_) * height_ * 4 * kFrames, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng());
        write_bytes(dir_ / "in.rgba", bytes);
        ProgramRun r = run_program({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size(), "-r",
                                    "25", "-i", "in.rgba", "-c:v", "rawvideo", "-pix_fmt", "rgba", "in.nut"},
                                   dir_.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    std::string size() const { return std::to_string(width_) + "x" + std::to_string(height_); }

    // kesfx's render of in.nut, as raw RGBA.
    std::string kesfx_render()
    {
        std::vector<std::string> args{KESFX_EXE, "render", deliverable_of(c_->module), "in.nut", "ref_%04d.png",
                                      "--quiet"};
        for (const std::string& s : c_->kesfx) {
            args.push_back("--set");
            args.push_back(s);
        }
        ProgramRun r = run_program(args, dir_.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        r = run_program(
            {"ffmpeg", "-v", "error", "-i", "ref_%04d.png", "-f", "rawvideo", "-pix_fmt", "rgba", "ref.rgba"},
            dir_.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return file_bytes(dir_ / "ref.rgba");
    }

    const Frei0rValue* given(int index) const
    {
        for (const Frei0rSetting& s : c_->frei0r)
            if (s.index == index)
                return &s.value;
        return nullptr;
    }

    // melt 7.12, on a busy machine, now and then writes nothing: its
    // avformat consumer starts its thread before it marks itself running,
    // and the thread, finding it not running, ends at once; melt then waits
    // forever or ends as if done. Such a run is made again; the more the
    // machine is loaded the likelier the race (three runs in a row have lost
    // it under a full test run at low priority), and a lost run ends at once.
    ProgramRun run_melt(const std::vector<std::string>& args)
    {
        ProgramRun r;
        for (int attempt = 0; attempt < 10; ++attempt) {
            r = run_program(args, dir_.path(), env_, {"out.rgba", 20});
            if (!r.stalled && (r.exit_code != 0 || !file_bytes(dir_ / "out.rgba").empty()))
                break;
        }
        return r;
    }

    // The host's render of the clip, as raw RGBA.
    std::string host_render()
    {
        ProgramRun r;
        const std::string frames = std::to_string(kFrames), last = std::to_string(kFrames - 1);
        switch (host_) {
        case Host::ffmpeg: {
            // Values by position: the ones before the last given take their defaults.
            std::string values;
            int last_given = -1;
            for (const Frei0rSetting& s : c_->frei0r)
                last_given = std::max(last_given, s.index);
            for (int i = 0; i <= last_given; ++i) {
                const Frei0rValue* v = given(i);
                values += (i ? "|" : "") + spelled(params_[i], v ? *v : params_[i].default_value, host_);
            }
            std::string filter = "frei0r=" + std::string(c_->module) + (values.empty() ? "" : ":" + values);
            r = run_program({"ffmpeg", "-v", "error", "-i", "in.nut", "-vf", filter, "-f", "rawvideo", "-pix_fmt",
                             "rgba", "out.rgba"},
                            dir_.path(), env_);
            break;
        }
        case Host::melt: {
            // Two rendering threads, each with its own instances.
            std::vector<std::string> args{"melt", "-quiet", "in.nut", "length=" + frames, "out=" + last, "-filter",
                                          std::string("frei0r.") + c_->module};
            for (const Frei0rSetting& s : c_->frei0r)
                args.push_back(params_[s.index].name + "=" + spelled(params_[s.index], s.value, host_));
            for (const char* a : {"-consumer", "avformat:out.rgba", "f=rawvideo", "vcodec=rawvideo", "pix_fmt=rgba",
                                  "an=1", "real_time=-2"})
                args.push_back(a);
            r = run_melt(args);
            break;
        }
        case Host::mlt_xml: {
            std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt>\n"
                              "  <producer id=\"clip\" in=\"0\" out=\"" + last + "\">\n"
                              "    <property name=\"resource\">in.nut</property>\n"
                              "    <property name=\"length\">" + frames + "</property>\n    <filter>\n"
                              "      <property name=\"mlt_service\">frei0r." + c_->module + "</property>\n";
            for (const Frei0rSetting& s : c_->frei0r)
                xml += "      <property name=\"" + params_[s.index].name + "\">" +
                       spelled(params_[s.index], s.value, host_) + "</property>\n";
            xml += "    </filter>\n  </producer>\n</mlt>\n";
            write_bytes(dir_ / "project.mlt", xml);
            r = run_melt({"melt", "-quiet", "project.mlt", "-consumer", "avformat:out.rgba", "f=rawvideo",
                          "vcodec=rawvideo", "pix_fmt=rgba", "an=1"});
            break;
        }
        case Host::gstreamer: {
            std::vector<std::string> args{"gst-launch-1.0", "-q", "filesrc", "location=in.rgba", "!", "rawvideoparse",
                                          "width=" + std::to_string(width_), "height=" + std::to_string(height_),
                                          "format=rgba", "framerate=25/1", "!", element()};
            for (const Frei0rSetting& s : c_->frei0r)
                args.push_back(gst_name(params_[s.index].name) + "=" + spelled(params_[s.index], s.value, host_));
            for (const char* a : {"!", "filesink", "location=out.rgba"})
                args.push_back(a);
            r = run_program(args, dir_.path(), env_);
            break;
        }
        }
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return file_bytes(dir_ / "out.rgba");
    }

    // Where two renders first differ, for the failure message.
    std::string first_difference(const std::string& got, const std::string& expected) const
    {
        const size_t frame = static_cast<size_t>(width_) * height_ * 4;
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (got[i] != expected[i])
                return "frame " + std::to_string(i / frame) + ", pixel (" + std::to_string(i % frame / 4 % width_) +
                       ", " + std::to_string(i % frame / 4 / width_) + "), byte " + std::to_string(i % 4);
        return "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    }

    TempDir dir_;
    const Case* c_ = nullptr;
    Host host_ = Host::ffmpeg;
    const Frei0rModule* module_ = nullptr;
    std::string title_;
    std::vector<Param> params_;
    std::vector<std::string> env_;
    int32_t width_ = 0, height_ = 0;
};

TEST_P(InHosts, SameFramesAsKesfx)
{
    make_clip();
    std::string expected = kesfx_render();
    ASSERT_EQ(expected.size(), static_cast<size_t>(width_) * height_ * 4 * kFrames);
    std::string got = host_render();
    EXPECT_TRUE(got == expected) << "first difference: " << first_difference(got, expected);
    EXPECT_NE(got, file_bytes(dir_ / "in.rgba")); // the effect did something
}

INSTANTIATE_TEST_SUITE_P(Frei0r, InHosts, ::testing::ValuesIn(host_cases()), case_name);

} // namespace
} // namespace kes::test
