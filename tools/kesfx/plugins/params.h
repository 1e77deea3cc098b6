// The user's NAME=VALUE settings resolved against an effect's parameters.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/param_list.h"

namespace kesfx {

// The declared parameters and their shown names come from our host.
using kes::ParamInfo;
using kes::shown_name;
using kes::shown_number;
using kes::user_params;

// Type and what values it accepts, for `info` and for error messages.
std::string type_name(const ParamInfo& p);
std::string accepted_values(const ParamInfo& p);
std::string default_value(const ParamInfo& p);

struct Setting {
    std::string name;
    std::string value;
};

struct ParamValue {
    int index = 0;
    int32_t type = 0;
    int32_t integer = 0; // slider, checkbox, popup
    double real = 0;     // floating slider
};

// The parameter `name` means: its name compared without case and white
// space, or a checkbox's label. Unknown names are a usage error.
const ParamInfo& find_param(const std::vector<ParamInfo>& params, const std::string& name,
                            const std::string& effect);

// Parses a value for `p`; anything it does not accept is a usage error that
// names the parameter and what it accepts.
ParamValue parse_value(const ParamInfo& p, const std::string& text);

// Every setting resolved and parsed, in the order given.
std::vector<ParamValue> resolve(const std::vector<ParamInfo>& params, const std::vector<Setting>& settings,
                                const std::string& effect);

void apply_values(kes::Host& host, const std::vector<ParamValue>& values);

} // namespace kesfx
