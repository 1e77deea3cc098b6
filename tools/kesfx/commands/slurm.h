// Slurm's client commands as kesfx farm runs them: sbatch to submit a job,
// scancel to take jobs back. A signal to kesfx stops a command it waits for.
#pragma once

#include <string>
#include <vector>

namespace kesfx {

// Submits a job with `words` (an sbatch command line with --parsable) and
// returns its id; fails when sbatch cannot run or refuses the job. When
// kesfx is asked to stop while sbatch runs (it waits with --wait), sbatch
// is stopped and `*interrupted` set; the id is returned when sbatch had
// printed it, else "".
std::string submit(const std::vector<std::string>& words, bool* interrupted);

// Cancels the jobs `ids`, as far as Slurm lets it; says so when it cannot.
void cancel(const std::vector<std::string>& ids);

} // namespace kesfx
