// Image sequences named by a printf-style pattern: "in/f_%04d.png".
#pragma once

#include <string>
#include <vector>

namespace kesfx {

struct SequencePattern {
    std::string prefix; // before the number, "%%" already turned into "%"
    std::string suffix; // after it; holds no folder separator
    int width = 0;      // least number of digits
    bool zero_pad = false;
    bool numbered = true; // false: one fixed name, `prefix`, whatever the number
};

// True when `path` holds exactly one integer conversion (%d, %4d, %04d) in
// its file name; "%%" stands for a "%" anywhere.
bool parse_pattern(const std::string& path, SequencePattern* out);

// The file name of frame `number`.
std::string format_frame(const SequencePattern& pattern, long number);

// The numbers of the existing files that the pattern names, ascending.
std::vector<long> existing_frames(const SequencePattern& pattern);

// Whether `path` is a file the pattern names, for any number.
bool names_a_frame(const SequencePattern& pattern, const std::string& path);

} // namespace kesfx
