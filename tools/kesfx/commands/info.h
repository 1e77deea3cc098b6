// `kesfx list` and `kesfx info`: the effects of this build, and one effect's
// names, file and parameters with what each takes.
#pragma once

#include <string>

namespace kesfx {

struct ListRequest {
    bool json = false;
};

int run_list(const ListRequest& request);

struct InfoRequest {
    std::string effect;
    bool json = false;
};

int run_info(const InfoRequest& request);

} // namespace kesfx
