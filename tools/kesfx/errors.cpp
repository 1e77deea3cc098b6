#include "tools/kesfx/errors.h"

#include <stdio.h>

namespace kesfx {

void warn(const std::string& message)
{
    fprintf(stderr, "kesfx: warning: %s\n", message.c_str());
}

} // namespace kesfx
