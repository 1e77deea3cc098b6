// Fuzzes kesfx's command-line parsers: a render's options (and the words
// a farm turns them back into, which must parse into the same), --set values
// against parameters of every kind and range, --frames, --fps and sequence
// patterns. kesfx::Failure is how they refuse a value; any other exception
// or a sanitizer report is a finding.
#include <stdlib.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "tools/kesfx/cli/command_line.h"
#include "tools/kesfx/media/sequence_pattern.h"
#include "tools/kesfx/plugins/params.h"
#include "tools/kesfx/support/errors.h"

namespace {

template <typename F> void refused_or_done(F&& f)
{
    try {
        f();
    } catch (const kesfx::Failure&) {
    }
}

std::vector<kesfx::ParamInfo> pick_params(FuzzedDataProvider& in)
{
    std::vector<kesfx::ParamInfo> params(4);
    for (size_t i = 0; i < params.size(); ++i) {
        kesfx::ParamInfo& p = params[i];
        p.index = static_cast<int>(i + 1);
        p.name = in.ConsumeRandomLengthString(12);
        PF_ParamValue& u = p.def.u;
        switch (i) {
        case 0:
            p.def.param_type = PF_Param_SLIDER;
            u.slider.valid_min = in.ConsumeIntegral<int32_t>();
            u.slider.valid_max = in.ConsumeIntegral<int32_t>();
            break;
        case 1:
            p.def.param_type = PF_Param_FLOAT_SLIDER;
            u.fslider.valid_min = in.ConsumeFloatingPoint<double>();
            u.fslider.valid_max = in.ConsumeFloatingPoint<double>();
            break;
        case 2:
            p.def.param_type = PF_Param_CHECKBOX;
            p.label = in.ConsumeRandomLengthString(12);
            break;
        default:
            p.def.param_type = PF_Param_POPUP;
            for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
                p.choices.push_back(in.ConsumeRandomLengthString(10));
            u.popup.default_value = in.ConsumeIntegral<int32_t>();
            break;
        }
    }
    return params;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<kesfx::ParamInfo> params = pick_params(in);

    // kesfx render|farm|join ARGS...: options with values from the input.
    static const char* const kCommands[] = {"render", "farm", "join"};
    static const char* const kWords[] = {"--set",   "--time-step", "--fps",         "--frames", "--force",
                                         "--quiet", "--cache-mb",  "--codec",       "--",       "-o",
                                         "--set=",  "--frames=",   "--frame-count", "-y",       "--progress-file",
                                         "--chunks", "--sbatch",   "--work",        "--wait",   "--cpus-per-task",
                                         "--jobs",  "--help",     "-h",            "--dry-run", "--allow-damaged",
                                         "--cache-mb="};
    std::vector<std::string> words = {"kesfx", in.PickValueInArray(kCommands)};
    for (int n = in.ConsumeIntegralInRange(0, 10); n > 0; --n)
        words.push_back(in.ConsumeBool() ? std::string(in.PickValueInArray(kWords)) + in.ConsumeRandomLengthString(4)
                                         : in.ConsumeRandomLengthString(24));
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    refused_or_done([&] {
        const int argc = static_cast<int>(words.size());
        if (words[1] == "join") {
            kesfx::parse_join(argc, argv.data());
            return;
        }
        kesfx::RenderRequest rq =
            words[1] == "farm" ? kesfx::parse_farm(argc, argv.data()).render : kesfx::parse_render(argc, argv.data());
        // The words a farm's task is given for the request parse back into
        // the same request.
        std::vector<std::string> again = {"kesfx", "render"};
        std::vector<std::string> options = kesfx::render_words(rq);
        again.insert(again.end(), options.begin(), options.end());
        again.insert(again.end(), {"--", rq.effect, rq.input, rq.output});
        std::vector<char*> again_argv;
        for (std::string& w : again)
            again_argv.push_back(w.data());
        if (kesfx::render_words(kesfx::parse_render(static_cast<int>(again.size()), again_argv.data())) != options)
            abort();
        for (const kesfx::ParamInfo& p : params)
            kesfx::accepted_values(p), kesfx::default_value(p), kesfx::shown_name(p);
        kesfx::resolve(params, rq.settings, "Fx");
    });

    std::string text = in.ConsumeRandomLengthString(32);
    for (const kesfx::ParamInfo& p : params)
        refused_or_done([&] { kesfx::parse_value(p, text); });
    refused_or_done([&] {
        // A rate accepted makes a time base: both parts positive.
        AVRational fps = kesfx::parse_fps(text);
        if (fps.num <= 0 || fps.den <= 0)
            abort();
    });
    refused_or_done([&] {
        kesfx::RenderRequest rq;
        kesfx::parse_frames(text, &rq);
    });

    // Sequence names: frame numbers are what a folder can spell (up to nine
    // digits) or an index.
    kesfx::SequencePattern pattern;
    std::string path = in.ConsumeRandomLengthString(40);
    if (kesfx::parse_pattern(path, &pattern)) {
        std::string name = kesfx::format_frame(pattern, in.ConsumeIntegralInRange<long>(0, 999999999));
        if (name.compare(0, pattern.prefix.size(), pattern.prefix) != 0)
            abort();
    }
    return 0;
}
