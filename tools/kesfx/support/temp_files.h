// Output written under temporary names and put in place at the end, so a
// render that fails, is interrupted or is killed leaves nothing under the
// final names.
//
// A process keeps its temporary files in a hidden folder of its own beside
// the outputs, ".kesfx-HOST-PID.tmp", each under its output's own name: any
// name the output folder takes fits, a signal handler can remove them all,
// and a later render into the folder removes the folders of processes of
// this host that no longer run (kill -9 cannot be caught).
#pragma once

#include <string>
#include <vector>

namespace kesfx {

// A temporary file for `target`, removed again unless it was put in place.
// Fails, naming the target, when its folder cannot take files.
class TempFile {
public:
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }

private:
    friend void commit_files(const std::vector<TempFile*>& files, bool replace);
    std::string target_, folder_, path_;
    bool kept_ = false;
};

// Puts `files` (all in one folder) in place as one unit: under an advisory
// lock on their folder, so that renders into one folder, each holding it
// for its commit only, never end as a mix of two. A target that exists is
// replaced only when `replace`; otherwise, and when a file cannot go into
// place, the files already put in place that were new are taken away again
// and it fails, naming any it replaced.
void commit_files(const std::vector<TempFile*>& files, bool replace);

// Removes this process's temporary folders and what they hold, with system
// calls only: safe in a signal handler.
void remove_temp_folders_now();

} // namespace kesfx
