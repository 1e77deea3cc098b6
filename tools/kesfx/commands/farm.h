// `kesfx farm`: a render submitted to a Slurm cluster as a job array of frame
// chunks, each task a `kesfx render --frames A:B`, and, for a video, a job
// that joins the parts once every task has succeeded. Everything is checked
// here before anything is submitted.
#pragma once

#include <string>
#include <vector>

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
};

int run_farm(const FarmRequest& request);

// Frames [first, end) in `chunks` runs as even as can be, [a, b) each.
std::vector<std::pair<int, int>> split_frames(int first, int end, int chunks);

// `word` as one word for sh: in single quotes unless it needs none.
std::string shell_quote(const std::string& word);

} // namespace kesfx
