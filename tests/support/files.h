// Files the tests read and write, and what a folder holds.
#pragma once

#include <string>
#include <vector>

namespace kes::test {

// A file's bytes ("" when it cannot be read), and a file of the given bytes.
std::string file_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// Every name under `folder`, hidden ones and those in folders too, relative
// to it and sorted. The folder may be read while a program still makes and
// removes files in it: a walk that loses an entry under its feet starts
// again.
std::vector<std::string> files_under(const std::string& folder);

// A fresh folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Every file name in the folder, hidden ones too, sorted.
    std::vector<std::string> files() const;

private:
    std::string path_;
};

} // namespace kes::test
