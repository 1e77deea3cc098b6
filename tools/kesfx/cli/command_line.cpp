#include "tools/kesfx/cli/command_line.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "tools/kesfx/support/errors.h"

namespace kesfx {

const char kUsage[] =
    "usage: kesfx list [--json]\n"
    "       kesfx info EFFECT [--json]\n"
    "       kesfx render EFFECT INPUT OUTPUT [--set NAME=VALUE]... [--time-step N] [--fps R]\n"
    "                    [--frames A:B] [--frame-count N] [--force|-y] [--quiet] [--progress-file PATH]\n"
    "                    [--cache-mb N] [--codec NAME] [--jobs N] [--allow-damaged]\n"
    "       kesfx farm EFFECT INPUT OUTPUT [render options] [--chunks N] [--cpus-per-task N]\n"
    "                  [--sbatch ARG]... [--work DIR] [--wait] [--dry-run]\n"
    "       kesfx join OUTPUT PART... [--fps R] [--codec NAME] [--force|-y]\n"
    "       kesfx panel EFFECT [--set NAME=VALUE]... -o FILE.png [--force|-y]\n"
    "       kesfx demo [DIR]\n"
    "       kesfx --version\n"
    "\n"
    "EFFECT is a deliverable (KesTrails), an effect (Echo) or a match name, in any case.\n"
    "INPUT is a video, one image, an image sequence as a pattern (in/f_%04d.png), or - for\n"
    "a stream on standard input; OUTPUT is a pattern, a video (.mov and .mkv lossless with\n"
    "alpha, .mp4 H.264), or - for NUT on standard output (rawvideo RGBA unless --codec).\n"
    "--set NAME=VALUE   a parameter by name (case and blanks ignored) or checkbox label;\n"
    "                   a number, on/off/1/0, or a popup entry's text or number\n"
    "--time-step N      layer time units per frame (default 1)\n"
    "--fps R            frames a second, 25 or 30000/1001, from 0.001 to 10000\n"
    "                   (default: the input's, else 25)\n"
    "--frames A:B       render frames A to B-1 only, counted from 0 (either may be left out);\n"
    "                   an effect that is not order-free runs frames 0 to A-1 first, unwritten\n"
    "--frame-count N    the length of a streamed input, for effects that need it\n"
    "--force, -y        replace existing output files (never an input)\n"
    "--quiet            no progress line\n"
    "--progress-file P  key=value progress blocks (frame=, fps=, out_time=, progress=) in P\n"
    "--cache-mb N       memory for decoded input frames (default: a quarter of RAM, at most 4096)\n"
    "--codec NAME       the video or image encoder (png, ffv1, prores_ks, libx264, ...)\n"
    "--jobs N           frames rendered at once, one effect instance each (default: one per core);\n"
    "                   effects whose frames depend on the order rendered always render one by one\n"
    "--allow-damaged    render pictures the decoder reports damaged, and files cut short, as far\n"
    "                   as they decode, with a warning for each (default: they fail the render)\n"
    "farm: a Slurm job array of --chunks N (default one per 100 frames), each task on\n"
    "--cpus-per-task N (default 1), --sbatch ARG for every sbatch, parts and logs in --work DIR\n"
    "(default beside OUTPUT), --wait for the end; see kesfx(1).\n";

bool takes_value(const std::string& name)
{
    static const char* names[] = {"--set",         "--time-step", "--fps",    "--frames",        "--cache-mb",
                                  "--codec",       "--jobs",      "-o",       "--frame-count",   "--progress-file",
                                  "--chunks",      "--sbatch",    "--work",   "--cpus-per-task"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

Args parse_args(int argc, char** argv, int from, const std::vector<std::string>& allowed)
{
    Args a;
    bool options_done = false;
    for (int i = from; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            a.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg == "-y" ? "--force" : arg, value; // -y as FFmpeg has it
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (takes_value(name)) {
            if (i + 1 >= argc)
                usage_error(name + " needs a value");
            value = argv[++i];
        }
        bool known = false;
        for (const std::string& o : allowed)
            known = known || o == name;
        if (!known)
            usage_error("unknown option " + name + " for " + argv[from - 1]);
        if (!takes_value(name) && eq != std::string::npos)
            usage_error(name + " takes no value");
        a.options.insert({name, value});
    }
    return a;
}

std::string option(const Args& a, const std::string& name)
{
    auto range = a.options.equal_range(name);
    std::string v;
    for (auto it = range.first; it != range.second; ++it)
        v = it->second; // the last one given counts
    return v;
}

bool has(const Args& a, const std::string& name)
{
    return a.options.count(name) > 0;
}

std::vector<Setting> settings(const Args& a)
{
    std::vector<Setting> out;
    auto range = a.options.equal_range("--set");
    for (auto it = range.first; it != range.second; ++it) {
        size_t eq = it->second.find('=');
        if (eq == std::string::npos)
            usage_error("--set takes NAME=VALUE, not \"" + it->second + "\"");
        out.push_back({it->second.substr(0, eq), it->second.substr(eq + 1)});
    }
    return out;
}

long whole_number(const std::string& option, const std::string& text, long least)
{
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < least || v > 0x7FFFFFFF)
        usage_error(option + " takes a whole number of " + std::to_string(least) + " or more, not \"" + text + "\"");
    return v;
}

AVRational parse_fps(const std::string& text)
{
    char* end = nullptr;
    double num = strtod(text.c_str(), &end);
    double den = 1;
    bool fraction = *end == '/';
    if (fraction) {
        const char* rest = end + 1;
        den = strtod(rest, &end);
    }
    double fps = num / den;
    // Both parts positive (-25/-1 is no rate), and a frame lasting from
    // 1/kMostFps to 1/kLeastFps seconds: its duration and the time base
    // fit what every encoder and container stores.
    if (text.empty() || *end || !(num > 0) || !(den > 0) || !(fps >= kLeastFps) || !(fps <= kMostFps))
        usage_error("--fps takes frames a second from 0.001 to 10000, such as 25, 29.97 or 30000/1001, not \"" +
                    text + "\"");
    // A fraction of whole numbers is kept as given when an int holds both
    // (tested before casting: a larger double does not fit one).
    auto whole = [](double v) { return v == trunc(v) && v <= INT_MAX; };
    if (fraction && whole(num) && whole(den))
        return av_make_q(static_cast<int>(num), static_cast<int>(den));
    return av_d2q(fps, 1001000);
}

void parse_frames(const std::string& text, RenderRequest* rq)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        usage_error("--frames takes A:B (frames A to B-1), not \"" + text + "\"");
    std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    if (!a.empty())
        rq->first = static_cast<int>(whole_number("--frames", a, 0));
    if (!b.empty())
        rq->end = static_cast<int>(whole_number("--frames", b, 0));
}

ListRequest parse_list(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {"--json"});
    if (!a.positional.empty())
        usage_error("list takes no arguments");
    return {has(a, "--json")};
}

InfoRequest parse_info(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {"--json"});
    if (a.positional.size() != 1)
        usage_error("info takes one EFFECT");
    InfoRequest rq;
    rq.effect = a.positional[0];
    rq.json = has(a, "--json");
    return rq;
}

namespace {

// The options a render takes, and those a farm passes on to its tasks.
const std::vector<std::string> kRenderOptions = {"--set",   "--time-step", "--fps",  "--frames",        "--frame-count",
                                                 "--force", "--quiet",     "--cache-mb", "--codec",     "--jobs",
                                                 "--progress-file", "--allow-damaged"};
const std::vector<std::string> kFarmOptions = {"--set",    "--time-step", "--fps",  "--frames",    "--force",
                                               "--cache-mb", "--codec",   "--chunks", "--cpus-per-task",
                                               "--sbatch", "--work",      "--wait", "--dry-run", "--allow-damaged"};

RenderRequest render_request(const Args& a, const char* command)
{
    if (a.positional.size() != 3)
        usage_error(std::string(command) + " takes EFFECT INPUT OUTPUT");
    RenderRequest rq;
    rq.effect = a.positional[0];
    rq.input = a.positional[1];
    rq.output = a.positional[2];
    rq.settings = settings(a);
    if (has(a, "--time-step"))
        rq.time_step = static_cast<int32_t>(whole_number("--time-step", option(a, "--time-step"), 1));
    if (has(a, "--fps"))
        rq.fps = parse_fps(option(a, "--fps"));
    if (has(a, "--frames"))
        parse_frames(option(a, "--frames"), &rq);
    if (has(a, "--frame-count"))
        rq.frame_count = static_cast<int>(whole_number("--frame-count", option(a, "--frame-count"), 1));
    if (has(a, "--cache-mb"))
        rq.cache_bytes = static_cast<size_t>(whole_number("--cache-mb", option(a, "--cache-mb"), 1)) << 20;
    if (has(a, "--jobs")) {
        std::string jobs = option(a, "--jobs");
        rq.jobs = static_cast<int>(whole_number("--jobs", jobs, 1));
        if (rq.jobs > kMostJobs)
            usage_error("--jobs takes a whole number from 1 to " + std::to_string(kMostJobs) + ", not \"" + jobs + "\"");
    }
    rq.codec = option(a, "--codec");
    rq.force = has(a, "--force");
    rq.quiet = has(a, "--quiet");
    rq.progress_file = option(a, "--progress-file");
    rq.allow_damaged = has(a, "--allow-damaged");
    return rq;
}

} // namespace

RenderRequest parse_render(int argc, char** argv)
{
    return render_request(parse_args(argc, argv, 2, kRenderOptions), "render");
}

FarmRequest parse_farm(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, kFarmOptions);
    FarmRequest fq;
    fq.render = render_request(a, "farm");
    if (has(a, "--chunks"))
        fq.chunks = static_cast<int>(whole_number("--chunks", option(a, "--chunks"), 1));
    if (has(a, "--cpus-per-task"))
        fq.cpus_per_task = static_cast<int>(whole_number("--cpus-per-task", option(a, "--cpus-per-task"), 1));
    auto range = a.options.equal_range("--sbatch");
    for (auto it = range.first; it != range.second; ++it)
        fq.sbatch.push_back(it->second);
    fq.work = option(a, "--work");
    fq.wait = has(a, "--wait");
    fq.dry_run = has(a, "--dry-run");
    return fq;
}

JoinRequest parse_join(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {"--fps", "--codec", "--force"});
    if (a.positional.size() < 2)
        usage_error("join takes OUTPUT and one or more PARTs");
    JoinRequest rq;
    rq.output = a.positional[0];
    rq.parts.assign(a.positional.begin() + 1, a.positional.end());
    if (has(a, "--fps"))
        rq.fps = parse_fps(option(a, "--fps"));
    rq.codec = option(a, "--codec");
    rq.force = has(a, "--force");
    return rq;
}

PanelRequest parse_panel(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {"--set", "-o", "--force"});
    if (a.positional.size() != 1 || !has(a, "-o"))
        usage_error("panel takes EFFECT and -o FILE.png");
    PanelRequest rq;
    rq.effect = a.positional[0];
    rq.output = option(a, "-o");
    rq.settings = settings(a);
    rq.force = has(a, "--force");
    return rq;
}

DemoRequest parse_demo(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {});
    if (a.positional.size() > 1)
        usage_error("demo takes at most one folder");
    DemoRequest rq;
    if (!a.positional.empty())
        rq.dir = a.positional[0];
    return rq;
}

} // namespace kesfx
