// kesfx: the command-line renderer. Runs the built plug-ins through our host
// on footage that FFmpeg's libraries read and write.
#include <limits.h>
#include <malloc.h>
#include <stdio.h>

#include <exception>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "frame/version.h"
#include "tools/kesfx/cli/command_line.h"
#include "tools/kesfx/commands/demo.h"
#include "tools/kesfx/commands/farm.h"
#include "tools/kesfx/commands/info.h"
#include "tools/kesfx/commands/join.h"
#include "tools/kesfx/commands/panel.h"
#include "tools/kesfx/commands/render.h"
#include "tools/kesfx/plugins/plugin_files.h"
#include "tools/kesfx/support/errors.h"
#include "tools/kesfx/support/interrupts.h"

namespace kesfx {

namespace {

// Frames, packets and images of one size are allocated and freed over and
// over: malloc keeps such blocks (up to its largest size below mmap) for
// the next request instead of handing them back to the system, which would
// clear fresh pages for every frame. One arena for every thread: a frame
// is often freed on another thread than the one that made it (decoded
// ahead, written behind), and per-thread arenas would each keep their own
// freed frames, which the other threads cannot reuse (a fifth more memory
// on two cores). The few large blocks a frame takes make the shared lock
// cheap. A setting of the whole process, so it is made here, before any
// thread or frame.
void keep_freed_blocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_ARENA_MAX, 1);
}

// kesfx's version, the effects' (one number: kesfx ships with them), and
// the FFmpeg libraries' it runs on, as built and as loaded.
std::string version_text()
{
    auto v = [](unsigned n) {
        return std::to_string(AV_VERSION_MAJOR(n)) + "." + std::to_string(AV_VERSION_MINOR(n)) + "." +
               std::to_string(AV_VERSION_MICRO(n));
    };
    std::string text = "kesfx " + pipl_version_text(KES_MY_VERSION) + "\n";
    struct Library {
        const char* name;
        unsigned built, loaded;
    };
    const Library libraries[] = {
        {"libavformat", LIBAVFORMAT_VERSION_INT, avformat_version()},
        {"libavcodec", LIBAVCODEC_VERSION_INT, avcodec_version()},
        {"libswscale", LIBSWSCALE_VERSION_INT, swscale_version()},
        {"libavutil", LIBAVUTIL_VERSION_INT, avutil_version()},
    };
    for (const Library& l : libraries) {
        text += std::string(l.name) + " " + v(l.loaded);
        if (l.loaded != l.built)
            text += " (built with " + v(l.built) + ")";
        text += "\n";
    }
    return text;
}

int run(int argc, char** argv)
{
    if (argc < 2)
        usage_error("no command; see kesfx --help");
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        fputs(kUsage, stdout);
        return kExitOk;
    }
    if (cmd == "--version" || cmd == "-version") {
        fputs(version_text().c_str(), stdout);
        return kExitOk;
    }
    if (cmd == "list")
        return run_list(parse_list(argc, argv));
    if (cmd == "info")
        return run_info(parse_info(argc, argv));
    if (cmd == "render")
        return run_render(parse_render(argc, argv));
    if (cmd == "farm")
        return run_farm(parse_farm(argc, argv));
    if (cmd == "join")
        return run_join(parse_join(argc, argv));
    if (cmd == "panel")
        return run_panel(parse_panel(argc, argv));
    if (cmd == "demo")
        return run_demo(parse_demo(argc, argv));
    usage_error("unknown command \"" + cmd + "\"; see kesfx --help");
}

} // namespace

} // namespace kesfx

int main(int argc, char** argv)
{
    // First of all: a signal at any later moment removes what was written.
    kesfx::catch_signals();
    kesfx::keep_freed_blocks();
    try {
        return kesfx::run(argc, argv);
    } catch (const kesfx::Failure& f) {
        kesfx::print_message(std::string("kesfx: error: ") + f.what());
        return f.exit_code;
    } catch (const std::exception& e) {
        kesfx::print_message(std::string("kesfx: error: ") + e.what());
        return kesfx::kExitFailure;
    }
}
