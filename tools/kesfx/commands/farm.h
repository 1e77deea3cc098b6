// `kesfx farm`: a render submitted to a Slurm cluster as a job array of frame
// chunks, each task a `kesfx render --frames A:B`, and, for a video, a job
// that joins the parts once every task has succeeded. Everything is checked
// here before anything is submitted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/kesfx/commands/join.h"
#include "tools/kesfx/commands/render.h"

namespace kesfx {

struct FarmRequest {
    RenderRequest render;
    int chunks = 0;                 // 0: one per 100 frames
    int cpus_per_task = 1;          // and each task's --jobs
    std::vector<std::string> sbatch; // options for every sbatch call
    std::string work;               // scripts, parts and logs; default beside the output
    bool wait = false;              // until the last job ends, with its status
    bool dry_run = false;           // write the scripts, show the sbatch calls
    // A render's and a join's options as the words that ask for them: the
    // command line's, so that every task runs what the farm checked.
    std::function<std::vector<std::string>(const RenderRequest&)> render_words;
    std::function<std::vector<std::string>(const JoinRequest&)> join_words;
};

int run_farm(const FarmRequest& request);

// Frames [first, end) in `chunks` runs as even as can be, [a, b) each.
std::vector<std::pair<int, int>> split_frames(int first, int end, int chunks);

} // namespace kesfx
