#include "tests/support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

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

TempDir::TempDir()
{
    std::string base = (fs::temp_directory_path() / "kes-test-XXXXXX").string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        ADD_FAILURE() << "mkdtemp failed";
    // The work folder sits one level down, so that what a test keeps beside
    // it (a program's captured output) never shows among its files.
    path_ = std::string(buf.data()) + "/work";
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(fs::path(path_).parent_path(), ec);
}

std::vector<std::string> TempDir::files() const
{
    return files_under(path_);
}

} // namespace kes::test
