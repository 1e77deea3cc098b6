// The cross-built .AEX files, read without running them: what a Windows
// host checks before it loads a plug-in, and the resources it and the
// plug-in's own panel and About box read.
#include <sstream>

#include "tests/support/plugin_fixture.h"
#include "tests/windows/pe_file.h"

namespace kes::test {
namespace {

using pe::PeFile;

struct Target {
    std::string arch;
    std::string deliverable;
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.arch << " " << t.deliverable;
}

std::vector<Target> targets()
{
    std::vector<Target> out;
    std::stringstream archs(KES_WINDOWS_ARCHS);
    std::string arch;
    while (std::getline(archs, arch, ','))
        for (const std::string& d : built_plugins())
            out.push_back({arch, d});
    return out;
}

class WindowsFile : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override
    {
        path = std::string(KES_WINDOWS_DIR) + "/" + GetParam().arch + "/plugins/" + GetParam().deliverable + ".AEX";
        std::string error;
        ASSERT_TRUE(file.load(path, &error)) << error;
    }
    bool resource(pe::ResourceKey type, uint16_t id, std::vector<uint8_t>* out)
    {
        return file.resource(type, {id, ""}, out);
    }

    std::string path;
    PeFile file;
};

TEST_P(WindowsFile, IsADllForItsMachine)
{
    bool x86_64 = GetParam().arch == "x86_64";
    EXPECT_EQ(file.machine(), x86_64 ? pe::kMachineAmd64 : pe::kMachineI386);
    EXPECT_EQ(file.is_64bit(), x86_64);
    EXPECT_TRUE(file.characteristics() & pe::kCharacteristicDll);
}

TEST_P(WindowsFile, PiplResourceIsTheLinuxBuildsBytes)
{
    std::vector<uint8_t> linux_pipl, pipl;
    ASSERT_TRUE(read_elf_section(plugin_path(GetParam().deliverable), ".kes_pipl", &linux_pipl));
    ASSERT_TRUE(resource({0, "PIPL"}, 16000, &pipl)) << path << " has no PIPL 16000";
    EXPECT_EQ(pipl, linux_pipl);
}

INSTANTIATE_TEST_SUITE_P(Built, WindowsFile, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.arch + "_" + info.param.deliverable; });

} // namespace
} // namespace kes::test
