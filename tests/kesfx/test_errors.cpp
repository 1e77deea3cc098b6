// Every way a render can be refused or fail: one line naming the problem,
// exit status 2 for a wrong command line and 1 for everything else, and no
// file left behind (nor a temporary one).
#include <filesystem>
#include <fstream>

#include "tests/kesfx/kesfx_support.h"
#include "tests/support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace kes::test {
namespace {

struct ErrorCase {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
};

const std::string kIn = "in/f_%03d.png";

const ErrorCase kErrors[] = {
    {{"render", "NoSuchEffect", kIn, "out/o_%03d.png"}, 2, "no effect \"NoSuchEffect\"; the effects are "},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--set", "Shine=3"}, 2,
     "Emboss (KesRelief) has no parameter \"Shine\"; its parameters are \"Method\", \"Light\", "},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--set", "Light=256"}, 2,
     "\"Light\" takes an integer from 0 to 255, not \"256\""},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--set", "light=12.5"}, 2,
     "\"Light\" takes an integer from 0 to 255, not \"12.5\""},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--set", "Method=Shiny"}, 2,
     "\"Method\" takes one of \"Emboss\", \"RayBall\", \"Bump\" or its number from 1 to 3, not \"Shiny\""},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--set", "Method"}, 2, "--set takes NAME=VALUE"},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--shiny"}, 2, "unknown option --shiny"},
    {{"render", "KesRelief", kIn}, 2, "render takes EFFECT INPUT OUTPUT"},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--time-step", "0"}, 2, "--time-step takes a whole number"},
    {{"render", "KesRelief", kIn, "out/o_%03d.png", "--frames", "1:9"}, 2, "--frames 1:9 is not within the input's 3 frames"},
    {{"render", "KesRelief", kIn, "out/one.png"}, 2, "out/one.png holds one image; for 3 frames give a pattern"},
    {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
    {{"panel", "KesRelief", "out/p.png"}, 2, "panel takes EFFECT and -o FILE.png"},
    {{"panel", "KesRelief", "-o", "out/o_002.png"}, 1, "out/o_002.png exists; use --force to replace it"},
    {{"render", "KesRelief", "in/g_%03d.png", "out/o_%03d.png"}, 1, "cannot read in/g_%03d.png: no files match it"},
    {{"render", "KesRelief", "none.mov", "out/o.mov"}, 1, "cannot read none.mov: No such file or directory"},
    {{"render", "KesRelief", "in/bad.png", "out/o.png"}, 1, "cannot read in/bad.png: "},
    {{"render", "KesRelief", kIn, "missing/o.mov"}, 1, "cannot write missing/o.mov: No such file or directory"},
    {{"render", "KesRelief", kIn, "missing/o_%03d.png"}, 1, "cannot write missing/o_001.png: No such file or directory"},
    {{"render", "KesRelief", kIn, kIn, "--force"}, 1, "will not write in/f_001.png: it is an input"},
    {{"render", "KesRelief", kIn, "out/o_%03d.png"}, 1, "out/o_002.png exists; use --force to replace it"},
};

class KesfxErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        write_sequence(dir / kIn, coded_clip(8, 6, 3), 1);
        std::ofstream(dir / "in/bad.png") << "not a picture";
        std::ofstream(dir / "out/o_002.png") << "an earlier render";
    }
    TempDir dir;
};

TEST_F(KesfxErrors, OneLineAnExitCodeAndNothingWritten)
{
    const std::vector<std::string> before = dir.files();
    for (const ErrorCase& c : kErrors) {
        std::string command;
        for (const std::string& a : c.args)
            command += a + " ";
        SCOPED_TRACE(command);
        KesfxRun r = run_kesfx(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind("kesfx: error: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(dir.files(), before);
    }
    std::ifstream kept(dir / "out/o_002.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier render");
}

TEST_F(KesfxErrors, ForceReplacesAnExistingOutput)
{
    KesfxRun r = run_kesfx({"render", "KesRelief", kIn, "out/o_%03d.png", "--force"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_all(dir / "out/o_002.png").at(0).width, 8);
}

// A plug-in's error code ends the render with its meaning: the long
// exposure's histogram of a large frame cannot be had in a small address
// space, and the plug-in reports -108.
TEST_F(KesfxErrors, PluginErrorCodeIsShownWithItsMeaning)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than this test allows";
#endif
    auto built = built_plugins();
    if (std::find(built.begin(), built.end(), "KesLongShutter") == built.end())
        GTEST_SKIP() << "KesLongShutter is not built";
    write_sequence(dir / "big_%d.png", {Image::make(1024, 1024)}, 0);
    KesfxRun r = run_kesfx({"render", "KesLongShutter", "big_%d.png", "out/big_%d.png", "--set", "Method=Moda",
                       "--cache-mb", "64"},
                      dir.path(), uint64_t(768) << 20);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kesfx: error: Zivad Azovovivod (KesLongShutter) failed at frame 0: error -108 (out of memory)\n");
    EXPECT_FALSE(fs::exists(dir / "out/big_0.png"));
}

} // namespace
} // namespace kes::test
