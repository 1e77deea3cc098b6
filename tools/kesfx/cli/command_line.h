// kesfx's command line: every command's options and their values, parsed
// into what the command needs. Anything it does not accept is a usage error.
#pragma once

#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "tools/kesfx/commands/demo.h"
#include "tools/kesfx/commands/farm.h"
#include "tools/kesfx/commands/info.h"
#include "tools/kesfx/commands/join.h"
#include "tools/kesfx/commands/panel.h"
#include "tools/kesfx/commands/render.h"
#include "tools/kesfx/plugins/params.h"

namespace kesfx {

// `kesfx --help`.
extern const char kUsage[];

struct Args {
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> options; // name -> value ("" for flags)
};

// Whether an option takes a value; every other option is a flag.
bool takes_value(const std::string& name);

// The arguments from argv[from] on, for the command argv[from - 1], which
// takes the options `allowed`.
Args parse_args(int argc, char** argv, int from, const std::vector<std::string>& allowed);

// An option's value, the last one given; "" when absent or a flag.
std::string option(const Args& a, const std::string& name);
bool has(const Args& a, const std::string& name);

// The --set NAME=VALUE settings, in the order given.
std::vector<Setting> settings(const Args& a);

// `text` as a whole number from `least` to 2^31-1, for `option`.
long whole_number(const std::string& option, const std::string& text, long least);

// --fps: 25, 29.97 or 30000/1001, from kLeastFps to kMostFps; the rate
// has a positive numerator and denominator.
constexpr double kLeastFps = 0.001, kMostFps = 10000;
AVRational parse_fps(const std::string& text);

// --frames A:B into rq->first and rq->end.
void parse_frames(const std::string& text, RenderRequest* rq);

// Each command's arguments (argv[1] is the command) as its request.
ListRequest parse_list(int argc, char** argv);
InfoRequest parse_info(int argc, char** argv);
RenderRequest parse_render(int argc, char** argv);
FarmRequest parse_farm(int argc, char** argv);
JoinRequest parse_join(int argc, char** argv);
PanelRequest parse_panel(int argc, char** argv);
DemoRequest parse_demo(int argc, char** argv);

} // namespace kesfx
