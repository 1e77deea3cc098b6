// The progress line of a render: frames done of total, frames a second and
// time left, redrawn in place on a terminal.
#pragma once

#include <chrono>
#include <string>

namespace kesfx {

class Progress {
public:
    Progress(std::string what, int total, bool enabled);
    void frame_done();
    // Ends the line; `summary` replaces it when given.
    void finish(const std::string& summary = "");

private:
    void draw(bool force);
    std::string what_;
    int total_, done_ = 0;
    bool enabled_;
    std::chrono::steady_clock::time_point start_, last_draw_;
};

// Whether progress goes to standard error: a terminal, and not --quiet.
bool progress_wanted(bool quiet);

} // namespace kesfx
