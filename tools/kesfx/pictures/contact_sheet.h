// Rows of frames side by side in one picture, labelled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/image.h"

namespace kesfx {

struct SheetRow {
    std::string label;
    std::vector<std::shared_ptr<const kes::Image>> frames; // one per column
};

// The rows side by side, each frame over a checkerboard so that alpha shows;
// `columns` labels the columns.
kes::Image contact_sheet(const std::vector<std::string>& columns, const std::vector<SheetRow>& rows);

} // namespace kesfx
