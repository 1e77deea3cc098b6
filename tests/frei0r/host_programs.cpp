#include "tests/frei0r/host_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace kes::test {

std::string find_program(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env, const Watch& watch)
{
    std::string err_path = cwd + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_RDWR);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        alarm(300);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (watch.seconds > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        std::error_code ec;
        const auto written = fs::file_size(cwd + "/" + watch.file, ec);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(watch.seconds) && (ec || written == 0)) {
            kill(pid, SIGKILL);
            r.stalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (watch.seconds <= 0)
        waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = file_bytes(err_path);
    unlink(err_path.c_str());
    return r;
}

} // namespace kes::test
