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

} // namespace kes::test
