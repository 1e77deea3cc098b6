#include "tests/support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace kes::test {

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> files_under(const std::string& folder)
{
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> names;
        std::error_code error;
        fs::recursive_directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error))
            names.push_back(fs::relative(it->path(), folder).string());
        if (error && attempt < 1000 && fs::exists(folder))
            continue;
        if (error)
            throw fs::filesystem_error("cannot list", folder, error);
        std::sort(names.begin(), names.end());
        return names;
    }
}

} // namespace kes::test
