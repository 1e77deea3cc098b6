// The built kesfx on small PNG sequences against the same plug-in driven
// directly through our host, for every plug-in the build made; lossless
// video keeps every byte; the demo writes what it says.
#include <stdio.h>

#include <filesystem>

#include "host/canvas.h"
#include "tests/kesfx/kesfx_support.h"
#include "tests/support/plugin_fixture.h"
#include "tools/kesfx/media/input.h"
#include "tools/kesfx/media/sequence_pattern.h"
#include "tools/kesfx/plugins/params.h"
#include "tools/kesfx/plugins/plugin_files.h"

namespace fs = std::filesystem;

namespace kes::test {
namespace {

const int kW = 20, kH = 12, kFrames = 6, kFirstNumber = 7;

// A value other than the default for every parameter, as a user would type
// it (name in capitals without blanks, checkboxes by their label when the
// name is blank), and as a host would store it.
struct Changed {
    std::vector<std::string> args;
    std::vector<kesfx::ParamValue> values;
};

Changed changed_values(const std::string& deliverable)
{
    LoadedPlugin plugin(deliverable);
    EXPECT_EQ(plugin.host->start(), PF_Err_NONE);
    Changed c;
    for (const kesfx::ParamInfo& p : kesfx::user_params(*plugin.host)) {
        std::string name = kesfx::fold_name(p.name).empty() ? p.label : p.name;
        std::string typed;
        for (char ch : name)
            if (ch != ' ' && ch != '\t')
                typed += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        kesfx::ParamValue v;
        v.index = p.index;
        v.type = p.def.param_type;
        const PF_ParamValue& u = p.def.u;
        char text[64];
        switch (v.type) {
        case PF_Param_POPUP:
            v.integer = u.popup.default_value == u.popup.num_choices ? 1 : u.popup.num_choices;
            snprintf(text, sizeof text, "%s", p.choices.at(v.integer - 1).c_str());
            break;
        case PF_Param_CHECKBOX:
            v.integer = !u.checkbox.default_value;
            snprintf(text, sizeof text, "%s", v.integer ? "on" : "off");
            break;
        case PF_Param_SLIDER:
            v.integer = u.slider.default_value != u.slider.valid_min
                            ? (u.slider.valid_min + u.slider.default_value) / 2
                            : std::min(u.slider.default_value + 1, u.slider.valid_max);
            snprintf(text, sizeof text, "%d", v.integer);
            break;
        case PF_Param_FLOAT_SLIDER:
            v.real = u.fslider.default_value != u.fslider.valid_min
                         ? (u.fslider.valid_min + u.fslider.default_value) / 2.0
                         : u.fslider.default_value + (u.fslider.valid_max - u.fslider.default_value) / 4.0;
            snprintf(text, sizeof text, "%.17g", v.real);
            break;
        }
        c.args.push_back("--set");
        c.args.push_back(typed + "=" + text);
        c.values.push_back(v);
    }
    plugin.host->finish();
    return c;
}

// The plug-in driven by our host in this process: one instance, frames 0
// to end-1 in ascending time, of which [first, end) are returned: what
// kesfx writes for --frames first:end, the frames of a whole render. It
// loads a fresh copy of the library, so module-wide state (a random
// generator) starts as it does in kesfx.
std::vector<Image> render_directly(const std::string& deliverable, const std::vector<Image>& clip,
                                   const std::vector<kesfx::ParamValue>& values, int32_t step, uint32_t scale,
                                   int first, int end, const TempDir& dir)
{
    static int copies = 0;
    std::string copy = dir / ("../" + deliverable + "-" + std::to_string(copies++) + ".so");
    fs::copy_file(plugin_path(deliverable), copy);
    PluginLibrary lib;
    std::string error;
    EXPECT_TRUE(lib.open(copy, &error)) << error;
    Host host(lib.entry());
    EXPECT_EQ(host.start(), PF_Err_NONE);
    for (const kesfx::ParamValue& v : values)
        v.type == PF_Param_FLOAT_SLIDER ? host.set_float(v.index, v.real) : host.set_int(v.index, v.integer);
    host.set_clip(clip);
    host.set_times(0, static_cast<int32_t>(clip.size()) * step, step, scale);
    std::vector<Image> out;
    for (int i = 0; i < end; ++i) {
        Image frame = Image::make(clip[0].width, clip[0].height);
        EXPECT_EQ(host.render_at(i * step, frame), PF_Err_NONE) << "frame " << i;
        if (i >= first)
            out.push_back(std::move(frame));
    }
    EXPECT_EQ(host.finish(), PF_Err_NONE);
    return out;
}

struct Case {
    const char* what;
    bool changed;
    int32_t step;
    const char* fps; // nullptr: the sequence's default, 25
    int first, end;
};

const Case kCases[] = {
    {"defaults, every frame", false, 1, nullptr, 0, kFrames},
    {"other values, time step 3 at 30 fps, frames 2 to 4", true, 3, "30", 2, 5},
};

class KesfxEveryPlugin : public ::testing::TestWithParam<std::string> {};

TEST_P(KesfxEveryPlugin, RendersAsOurHostDoesDirectly)
{
    const std::string deliverable = GetParam();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        std::vector<Image> clip = coded_clip(kW, kH, kFrames);
        write_sequence(dir / "in/f_%03d.png", clip, kFirstNumber);

        Changed changed = changed_values(deliverable);
        std::vector<std::string> args{"render", deliverable, "in/f_%03d.png", "out/g_%03d.png"};
        if (c.changed)
            args.insert(args.end(), changed.args.begin(), changed.args.end());
        args.insert(args.end(), {"--time-step", std::to_string(c.step)});
        if (c.fps)
            args.insert(args.end(), {"--fps", c.fps});
        if (c.first != 0 || c.end != kFrames)
            args.insert(args.end(), {"--frames", std::to_string(c.first) + ":" + std::to_string(c.end)});
        KesfxRun r = run_kesfx(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, ""); // no progress line when standard error is not a terminal

        uint32_t scale = (c.fps ? atoi(c.fps) : 25) * c.step;
        std::vector<Image> expected = render_directly(deliverable, clip, c.changed ? changed.values
                                                                                   : std::vector<kesfx::ParamValue>{},
                                                      c.step, scale, c.first, c.end, dir);
        // Output files are numbered like the input frames they come from,
        // and nothing else is left in the folder.
        std::vector<std::string> names;
        for (int i = c.first; i < c.end; ++i) {
            char name[32];
            snprintf(name, sizeof name, "out/g_%03d.png", kFirstNumber + i);
            names.push_back(name);
            std::vector<Image> got = read_all(dir / name);
            ASSERT_EQ(got.size(), 1u) << name;
            EXPECT_TRUE(got[0].same_pixels(expected[i - c.first])) << name;
        }
        std::vector<std::string> in_out;
        for (const std::string& f : dir.files())
            if (f.rfind("out/", 0) == 0)
                in_out.push_back(f);
        EXPECT_EQ(in_out, names);
    }
}

// The panel's PNG holds what the plug-in draws on our host's canvas for the
// same draw event: its rectangle 30 down, pixel (x, y) at device (x, y).
TEST_P(KesfxEveryPlugin, PanelIsWhatThePluginDrawsForOurHost)
{
    TempDir dir;
    KesfxRun r = run_kesfx({"panel", GetParam(), "-o", "panel.png"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Image> png = read_all(dir / "panel.png");
    ASSERT_EQ(png.size(), 1u);

    LoadedPlugin plugin(GetParam());
    ASSERT_EQ(plugin.host->params_setup(), PF_Err_NONE);
    const PF_ParamDef& info = plugin.host->params.at(1);
    EXPECT_GE(png[0].height, 30 + info.ui_height);
    EXPECT_GE(png[0].width, info.ui_width);
    Canvas canvas(png[0].width, png[0].height);
    plugin.host->drawing_context = canvas.dc();
    ASSERT_EQ(plugin.host->draw_panel(PF_Rect{30, 0, static_cast<int16_t>(30 + info.ui_height), info.ui_width}),
              PF_Err_NONE);
    std::vector<uint8_t> rgb = canvas.rgb();
    int differ = 0;
    for (int32_t y = 0; y < png[0].height; ++y)
        for (int32_t x = 0; x < png[0].width; ++x) {
            const uint8_t* p = png[0].px(x, y);
            const uint8_t* c = &rgb[(static_cast<size_t>(y) * png[0].width + x) * 3];
            differ += p[0] != 255 || p[1] != c[0] || p[2] != c[1] || p[3] != c[2];
        }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Built, KesfxEveryPlugin, ::testing::ValuesIn(built_plugins()),
                         [](const auto& info) { return info.param; });

// Lossless video (PNG in MOV, FFV1 in Matroska) holds exactly the frames
// an image sequence gets, alpha included.
TEST(KesfxVideo, LosslessRoundTripKeepsEveryByte)
{
    TempDir dir;
    std::vector<Image> clip = coded_clip(kW, kH, kFrames);
    write_sequence(dir / "f_%02d.png", clip, 0);
    const std::string effect = built_plugins().at(0);
    ASSERT_EQ(run_kesfx({"render", effect, "f_%02d.png", "g_%02d.png"}, dir.path()).exit_code, 0);
    std::vector<Image> frames = read_all(dir / "g_%02d.png");
    for (const char* video : {"out.mov", "out.mkv"}) {
        SCOPED_TRACE(video);
        KesfxRun r = run_kesfx({"render", effect, "f_%02d.png", video}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<Image> decoded = read_all(dir / video);
        ASSERT_EQ(decoded.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(decoded[i].same_pixels(frames[i])) << "frame " << i;
        // And back in as the input of a render, with the frames read in an
        // order that makes the reader seek.
        KesfxRun again = run_kesfx({"render", effect, video, std::string("h_") + video + "_%02d.png", "--frames", "3:6"},
                              dir.path());
        ASSERT_EQ(again.exit_code, 0) << again.err;
    }
}

TEST(KesfxDemo, WritesEveryEffectAndTheContactSheet)
{
    TempDir dir;
    KesfxRun r = run_kesfx({"demo", "show"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("show/contact-sheet.png"), std::string::npos) << r.out;
    std::vector<Image> sheet = read_all(dir / "show/contact-sheet.png");
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_GT(sheet[0].height, static_cast<int32_t>(1 + built_plugins().size()) * 144);
    for (const std::string& p : built_plugins()) {
        auto in = kesfx::open_input(dir / ("show/" + p + ".mov"));
        EXPECT_EQ(in->count(), 75) << p;
        EXPECT_TRUE(fs::exists(dir / ("show/" + p + "-panel.png"))) << p;
    }
}

// The demo's files replace files of the same names only with --force: a
// folder holding any of them is refused before anything is written.
TEST(KesfxDemo, ReplacesFilesOnlyWithForce)
{
    TempDir dir;
    fs::create_directories(dir / "show");
    write_bytes(dir / "show/source.mov", "mine");
    write_bytes(dir / "show/notes.txt", "mine too");
    KesfxRun r = run_kesfx({"demo", "show"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kesfx: error: show/source.mov exists; use --force to replace it\n");
    EXPECT_EQ(files_under(dir / "show"), (std::vector<std::string>{"notes.txt", "source.mov"}));
    EXPECT_EQ(file_bytes(dir / "show/source.mov"), "mine");
    r = run_kesfx({"demo", "show", "--force"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(kesfx::open_input(dir / "show/source.mov")->count(), 75);
    EXPECT_EQ(file_bytes(dir / "show/notes.txt"), "mine too");
}

} // namespace
} // namespace kes::test

namespace kes::test {
namespace {

// A large picture costs about its input and its output image, not copies
// of them: the render's peak memory, less that of a tiny render, stays
// within 2.5 pictures (four whole-frame copies used to be held at once).
TEST(KesfxMemory, LargePictureHoldsLittleMoreThanItsInputAndOutput)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: peak memory says nothing here";
#endif
    TempDir dir;
    const int32_t side = 4000;
    const uint64_t picture = 4ull * side * side;
    Image big = Image::make(side, side);
    for (int32_t y = 0; y < side; ++y) // rows that compress well: the PNG is quick to write and read
        memset(big.px(0, y), y & 0xFF, 4 * static_cast<size_t>(side));
    write_sequence(dir / "big_%d.png", {big}, 1);
    big = Image();
    write_sequence(dir / "small_%d.png", {Image::make(16, 16)}, 1);
    const std::string effect = built_plugins().at(0);
    KesfxRun small = run_kesfx({"render", effect, "small_1.png", "small_out.png"}, dir.path());
    ASSERT_EQ(small.exit_code, 0) << small.err;
    KesfxRun r = run_kesfx({"render", effect, "big_1.png", "big_out.png"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_LE(r.peak_bytes - std::min(r.peak_bytes, small.peak_bytes), picture * 5 / 2)
        << "peak " << (r.peak_bytes >> 20) << " MiB, tiny render " << (small.peak_bytes >> 20) << " MiB, picture "
        << (picture >> 20) << " MiB";
}

} // namespace
} // namespace kes::test
