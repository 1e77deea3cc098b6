// kesfx: the command-line renderer. Runs the built plug-ins through our host
// on footage that FFmpeg's libraries read and write.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "tools/kesfx/command_line.h"
#include "tools/kesfx/demo.h"
#include "tools/kesfx/errors.h"
#include "tools/kesfx/panel.h"
#include "tools/kesfx/params.h"
#include "tools/kesfx/plugins.h"
#include "tools/kesfx/render.h"

namespace kesfx {

namespace {

const char kUsage[] =
    "usage: kesfx list\n"
    "       kesfx info EFFECT\n"
    "       kesfx render EFFECT INPUT OUTPUT [--set NAME=VALUE]... [--time-step N] [--fps R]\n"
    "                    [--frames A:B] [--force] [--quiet] [--cache-mb N] [--codec NAME] [--jobs N]\n"
    "       kesfx panel EFFECT [--set NAME=VALUE]... -o FILE.png [--force]\n"
    "       kesfx demo [DIR]\n"
    "\n"
    "EFFECT is a deliverable (KesTrails), an effect (Echo) or a match name, in any case.\n"
    "INPUT is a video, one image, or an image sequence as a pattern (in/f_%04d.png);\n"
    "OUTPUT is a pattern or a video (.mov and .mkv lossless with alpha, .mp4 H.264).\n"
    "--set NAME=VALUE   a parameter by name (case and blanks ignored) or checkbox label;\n"
    "                   a number, on/off/1/0, or a popup entry's text or number\n"
    "--time-step N      layer time units per frame (default 1)\n"
    "--fps R            frames a second, 25 or 30000/1001 (default: the input's, else 25)\n"
    "--frames A:B       render frames A to B-1 only, counted from 0 (either may be left out)\n"
    "--force            replace existing output files (never an input)\n"
    "--quiet            no progress line\n"
    "--cache-mb N       memory for decoded input frames (default: a quarter of RAM, at most 4096)\n"
    "--codec NAME       the video or image encoder (png, ffv1, prores_ks, libx264, ...)\n"
    "--jobs N           frames rendered at once, one effect instance each (default: one per core);\n"
    "                   effects whose frames depend on the order rendered always render one by one\n";

std::string version_text(uint32_t v)
{
    return std::to_string(v >> 19) + "." + std::to_string((v >> 15) & 0xF);
}

int cmd_list(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {});
    if (!a.positional.empty())
        usage_error("list takes no arguments");
    std::vector<PluginFile> plugins = find_plugins();
    for (const PluginFile& p : plugins)
        printf("%-16s %-18s \"%s\"\n", p.deliverable.c_str(), p.effect.c_str(), p.display_name.c_str());
    for (const DeclaredEffect& d : declared_effects()) {
        bool built = false;
        for (const PluginFile& p : plugins)
            built = built || p.deliverable == d.deliverable;
        if (!built)
            printf("%-16s %-18s (not built)\n", d.deliverable, d.effect);
    }
    return kExitOk;
}

std::string details(const ParamInfo& p)
{
    const PF_ParamValue& u = p.def.u;
    char buf[160];
    switch (p.def.param_type) {
    case PF_Param_SLIDER:
        snprintf(buf, sizeof buf, "%d to %d (slider %d to %d), default %s", u.slider.valid_min, u.slider.valid_max,
                 u.slider.slider_min, u.slider.slider_max, default_value(p).c_str());
        return buf;
    case PF_Param_FLOAT_SLIDER:
        snprintf(buf, sizeof buf, "%g to %g (slider %g to %g), default %s, %d decimal%s%s", u.fslider.valid_min,
                 u.fslider.valid_max, u.fslider.slider_min, u.fslider.slider_max, default_value(p).c_str(),
                 u.fslider.precision, u.fslider.precision == 1 ? "" : "s",
                 (u.fslider.display_flags & PF_ValueDisplay_PERCENT) ? ", shown as percent" : "");
        return buf;
    case PF_Param_CHECKBOX: {
        std::string label = fold_name(p.label).empty() ? "" : ", labelled \"" + p.label + "\"";
        return "on or off, default " + default_value(p) + label;
    }
    case PF_Param_POPUP: {
        std::string list;
        for (size_t i = 0; i < p.choices.size(); ++i)
            list += (i ? ", " : "") + std::to_string(i + 1) + " \"" + p.choices[i] + "\"";
        return list + "; default " + default_value(p);
    }
    }
    return "";
}

int cmd_info(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {});
    if (a.positional.size() != 1)
        usage_error("info takes one EFFECT");
    std::vector<PluginFile> plugins = find_plugins();
    EffectInstance effect(find_effect(plugins, a.positional[0]));
    const PluginFile& p = effect.plugin();
    printf("%s\n", title(p).c_str());
    printf("  menu name \"%s\", match name \"%s\", category \"%s\", version %s\n", p.display_name.c_str(),
           p.match_name.c_str(), p.category.c_str(), version_text(p.version).c_str());
    printf("  file %s\n", p.path.c_str());
    if (effect.params().empty())
        printf("  no parameters\n");
    for (const ParamInfo& q : effect.params())
        printf("  %-18s %-15s %s\n", shown_name(q).c_str(), type_name(q).c_str(), details(q).c_str());
    effect.finish();
    return kExitOk;
}

int cmd_render(int argc, char** argv)
{
    return run_render(parse_render(argc, argv));
}

int cmd_panel(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {"--set", "-o", "--force"});
    if (a.positional.size() != 1 || !has(a, "-o"))
        usage_error("panel takes EFFECT and -o FILE.png");
    PanelRequest rq;
    rq.effect = a.positional[0];
    rq.output = option(a, "-o");
    rq.settings = settings(a);
    rq.force = has(a, "--force");
    return run_panel(rq);
}

int cmd_demo(int argc, char** argv)
{
    Args a = parse_args(argc, argv, 2, {});
    if (a.positional.size() > 1)
        usage_error("demo takes at most one folder");
    DemoRequest rq;
    if (!a.positional.empty())
        rq.dir = a.positional[0];
    return run_demo(rq);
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
    if (cmd == "list")
        return cmd_list(argc, argv);
    if (cmd == "info")
        return cmd_info(argc, argv);
    if (cmd == "render")
        return cmd_render(argc, argv);
    if (cmd == "panel")
        return cmd_panel(argc, argv);
    if (cmd == "demo")
        return cmd_demo(argc, argv);
    usage_error("unknown command \"" + cmd + "\"; see kesfx --help");
}

} // namespace

} // namespace kesfx

int main(int argc, char** argv)
{
    try {
        return kesfx::run(argc, argv);
    } catch (const kesfx::Failure& f) {
        fprintf(stderr, "kesfx: error: %s\n", f.what());
        return f.exit_code;
    } catch (const std::exception& e) {
        fprintf(stderr, "kesfx: error: %s\n", e.what());
        return kesfx::kExitFailure;
    }
}
