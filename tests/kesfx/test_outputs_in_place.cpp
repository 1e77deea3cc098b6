// What a render leaves in its output folder when signals, kill -9, other
// renders of the same output and long names come its way: its outputs
// complete and under their own names, or nothing, and never a temporary
// file once it has ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/kesfx/kesfx_support.h"
#include "tests/support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace kes::test {
namespace {

const int kFrames = 24;

// A slow render (a long trail of large frames) and a fast one.
std::vector<std::string> slow_render(const std::string& output)
{
    return {"render", "KesTrails", "in/f_%02d.png", output, "--set", "Length=100", "--set", "Each from frames=1",
            "--jobs", "1"};
}

std::vector<std::string> fast_render(const std::string& output)
{
    return {"render", "KesRelief", "in/f_%02d.png", output};
}

// The outputs in `folder` only, and whether a file that is not an output
// is there: a temporary one.
std::vector<std::string> outputs_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& n : files_under(folder))
        if (n[0] != '.')
            names.push_back(n);
    return names;
}

bool holds_temporaries(const std::string& folder)
{
    for (const std::string& n : files_under(folder))
        if (n[0] == '.' && fs::is_regular_file(folder + "/" + n))
            return true;
    return false;
}

bool has_ended(const KesfxProcess& p)
{
    siginfo_t info = {};
    return waitid(P_PID, p.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid;
}

// Waits, while `p` runs, until `condition` holds; false when `p` ended
// first or a minute went by.
bool wait_while_running(const KesfxProcess& p, const std::function<bool()>& condition)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        if (has_ended(p))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether `pid` waits for a lock (the kernel's list of locks shows waiters
// with an arrow).
bool waits_for_lock(int pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
            return true;
    return false;
}

class KesfxOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* p : {"KesTrails", "KesRelief"})
            if (!is_built(p))
                GTEST_SKIP() << p << " is not built";
        fs::create_directories(dir / "in");
        write_sequence(dir / "in/f_%02d.png", coded_clip(320, 240, kFrames), 0);
    }

    // Starts `args`, which write into out/, and waits until they have
    // written a temporary file there.
    KesfxProcess start_writing(const std::vector<std::string>& args)
    {
        fs::create_directories(dir / "out");
        KesfxProcess p = start_kesfx(args, dir.path());
        EXPECT_TRUE(wait_while_running(p, [&] { return holds_temporaries(dir / "out"); }))
            << "no temporary file while it ran";
        return p;
    }

    TempDir dir;
};

// Every signal that ends a process, at any moment of a render: the first
// stops it at the next frame, a second at once; both leave nothing.
TEST_F(KesfxOutputs, SignalsLeaveNothing)
{
    struct Case {
        std::vector<int> signals;
        std::string output;
    } const cases[] = {
        {{SIGHUP}, "out/o_%02d.png"},  {{SIGPIPE}, "out/o.mov"},        {{SIGTERM}, "out/o_%02d.png"},
        {{SIGQUIT}, "out/o.mkv"},      {{SIGINT, SIGINT}, "out/o.mov"}, {{SIGTERM, SIGHUP}, "out/o_%02d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signals[0])) + (c.signals.size() > 1 ? " and another" : "") + ", " +
                     c.output);
        KesfxProcess p = start_writing(slow_render(c.output));
        for (int sig : c.signals) {
            kill(p.pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        KesfxRun r = wait_kesfx(p);
        // Ended by the last signal, or by the first when it stopped before
        // the next came.
        EXPECT_TRUE(r.exit_code == 128 + c.signals.front() || r.exit_code == 128 + c.signals.back()) << r.exit_code;
        EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{});
        fs::remove_all(dir / "out");
    }
}

// Every command that writes obeys the first signal as a render does, up to
// the moment its files would go into place (here held back by a lock on
// the folder): it ends with 128 plus the signal's number, leaving nothing.
TEST_F(KesfxOutputs, EveryCommandObeysTheFirstSignal)
{
    for (const char* part : {"a.mov", "b.mov"})
        ASSERT_EQ(run_kesfx(with(fast_render(part), {"--frames", part[0] == 'a' ? ":12" : "12:"}), dir.path()).exit_code,
                  0);
    const std::vector<std::string> commands[] = {
        fast_render("out/o.mov"),
        {"join", "out/j.mov", "a.mov", "b.mov"},
        {"panel", "KesRelief", "-o", "out/p.png"},
        {"demo", "out"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        fs::create_directories(dir / "out");
        int folder = open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);
        KesfxProcess p = start_kesfx(args, dir.path());
        bool waits = wait_while_running(p, [&] { return waits_for_lock(p.pid); });
        EXPECT_TRUE(waits) << "never waited for the folder";
        kill(p.pid, SIGTERM);
        close(folder);
        KesfxRun r = wait_kesfx(p);
        EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
        EXPECT_NE(r.err.find("interrupted by SIGTERM"), std::string::npos) << r.err;
        EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{});
        fs::remove_all(dir / "out");
    }
}

// kill -9 cannot be caught: its temporary files stay until a later render
// into the folder sees that their process is gone.
TEST_F(KesfxOutputs, LaterRenderRemovesWhatAKilledOneLeft)
{
    for (std::string output : {"out/o_%02d.png", "out/o.mov"}) {
        SCOPED_TRACE(output);
        KesfxProcess p = start_writing(slow_render(output));
        kill(p.pid, SIGKILL);
        wait_kesfx(p);
        ASSERT_TRUE(holds_temporaries(dir / "out"));
        KesfxRun r = run_kesfx(fast_render(output), dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(files_under(dir / "out"), outputs_in(dir / "out"));
        fs::remove_all(dir / "out");
    }
}

// Two renders of one output without --force: the one that ends second
// finds the other's files and refuses, taking back what it put in place,
// rather than silently replacing them.
TEST_F(KesfxOutputs, SecondOfTwoRendersToOneOutputRefuses)
{
    for (std::string output : {"out/o_%02d.png", "out/o.mov"}) {
        SCOPED_TRACE(output);
        KesfxProcess slow = start_writing(slow_render(output));
        kill(slow.pid, SIGSTOP); // past its checks, not yet in place
        KesfxRun fast = run_kesfx(fast_render(output), dir.path());
        ASSERT_EQ(fast.exit_code, 0) << fast.err;
        const std::vector<std::string> written = outputs_in(dir / "out");
        const std::string first = "out/" + written.at(0), bytes = file_bytes(dir / first);
        kill(slow.pid, SIGCONT);
        KesfxRun r = wait_kesfx(slow);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "kesfx: error: " + first + " exists; use --force to replace it; nothing was written\n");
        EXPECT_EQ(files_under(dir / "out"), written);
        EXPECT_EQ(file_bytes(dir / first), bytes);
        fs::remove_all(dir / "out");
    }
}

// With --force a render puts its files in place under a lock on the folder
// that every render takes for that moment, so two renders of one sequence
// end as one or the other, never a mix.
TEST_F(KesfxOutputs, ForcedRenderPutsItsFilesInPlaceUnderTheFoldersLock)
{
    fs::create_directories(dir / "out");
    int folder = open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // not kesfx's to hold
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    KesfxProcess p = start_kesfx(with(fast_render("out/o_%02d.png"), {"--force"}), dir.path());
    bool waited = wait_while_running(p, [&] { return waits_for_lock(p.pid); });
    EXPECT_TRUE(waited) << "it did not wait for the lock";
    for (const std::string& n : files_under(dir / "out"))
        EXPECT_EQ(n[0], '.') << n << " in place while the lock was held";
    close(folder);
    KesfxRun r = wait_kesfx(p);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_under(dir / "out").size(), size_t(kFrames));
}

TEST_F(KesfxOutputs, TwoForcedRendersOfOneSequenceEndAsOneOfThem)
{
    const std::vector<std::string> methods[] = {{"--set", "Method=Emboss"}, {"--set", "Method=Bump"}};
    std::vector<std::string> expected[2];
    for (int m = 0; m < 2; ++m) {
        std::string ref = "ref" + std::to_string(m);
        fs::create_directories(dir / ref);
        ASSERT_EQ(run_kesfx(with(fast_render(ref + "/o_%02d.png"), methods[m]), dir.path()).exit_code, 0);
        for (int i = 0; i < kFrames; ++i)
            expected[m].push_back(file_bytes(dir / (ref + "/o_" + (i < 10 ? "0" : "") + std::to_string(i) + ".png")));
    }
    fs::create_directories(dir / "out");
    KesfxProcess a = start_kesfx(with(with(fast_render("out/o_%02d.png"), methods[0]), {"--force"}), dir.path());
    KesfxProcess b = start_kesfx(with(with(fast_render("out/o_%02d.png"), methods[1]), {"--force"}), dir.path());
    EXPECT_EQ(wait_kesfx(a).exit_code, 0);
    EXPECT_EQ(wait_kesfx(b).exit_code, 0);
    std::vector<std::string> got;
    for (int i = 0; i < kFrames; ++i)
        got.push_back(file_bytes(dir / (std::string("out/o_") + (i < 10 ? "0" : "") + std::to_string(i) + ".png")));
    EXPECT_TRUE(got == expected[0] || got == expected[1]) << "a mix of two renders";
}

// A render farm writes the chunks of one sequence into one folder, at
// once: each finds the other's temporary folder alive and leaves it.
TEST_F(KesfxOutputs, ChunksOfOneSequenceAtOnce)
{
    KesfxProcess first = start_writing(with(slow_render("out/o_%02d.png"), {"--frames", "0:12"}));
    kill(first.pid, SIGSTOP);
    KesfxRun second = run_kesfx(with(fast_render("out/o_%02d.png"), {"--frames", "12:24"}), dir.path());
    EXPECT_EQ(second.exit_code, 0) << second.err;
    kill(first.pid, SIGCONT);
    KesfxRun r = wait_kesfx(first);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names = files_under(dir / "out");
    ASSERT_EQ(names.size(), size_t(kFrames));
    EXPECT_EQ(names.front(), "o_00.png");
    EXPECT_EQ(names.back(), "o_23.png");
}

// Any name the file system takes: the temporary names add nothing to it.
TEST_F(KesfxOutputs, LongestNamesTheFolderTakes)
{
    const std::string name(248, 'n'); // 255 characters with "_00.png"
    fs::create_directories(dir / "out");
    for (std::string output : {"out/" + name + "_%02d.png", "out/" + name + "nn0.mov"}) {
        SCOPED_TRACE(output.size());
        KesfxRun r = run_kesfx(with(fast_render(output), {"--frames", "0:2"}), dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(files_under(dir / "out"),
              (std::vector<std::string>{name + "_00.png", name + "_01.png", name + "nn0.mov"}));
}

} // namespace
} // namespace kes::test
