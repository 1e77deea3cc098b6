#include "tools/kesfx/commands/slurm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/kesfx/commands/farm_scripts.h"
#include "tools/kesfx/support/errors.h"
#include "tools/kesfx/support/interrupts.h"

extern char** environ;

namespace kesfx {

namespace {

struct Ran {
    std::string out; // what it printed on standard output
    int status = 0;
    bool interrupted = false; // kesfx was asked to stop while it ran
};

// Runs `words`, reading what it prints as it comes; when `stoppable` and
// kesfx is asked to stop meanwhile, the command is sent SIGTERM and its end
// awaited.
Ran run_command(const std::vector<std::string>& words, bool stoppable)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("cannot run " + words[0] + ": " + strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int r = posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        fail("cannot run " + words[0] + " (Slurm's client commands, Debian's slurm-client): " + strerror(r));
    }
    Ran ran;
    char buf[4096];
    for (;;) {
        if (stoppable && !ran.interrupted && interrupted()) {
            ran.interrupted = true;
            kill(pid, SIGTERM);
        }
        struct pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, 100); // a signal is seen within a tenth of a second
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ran.out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return ran;
}

// sbatch --parsable prints "id" or "id;cluster"; "" when it printed none.
std::string job_id(const std::string& printed)
{
    std::string id = printed.substr(0, printed.find_first_of(";\n"));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return "";
    return id;
}

} // namespace

std::string submit(const std::vector<std::string>& words, bool* interrupted)
{
    Ran ran = run_command(words, true);
    *interrupted = ran.interrupted;
    std::string id = job_id(ran.out);
    if (ran.interrupted)
        return id;
    // sbatch has said why on standard error when it refuses.
    if (ran.status != 0 && ran.out.empty())
        fail("sbatch refused the job (status " + std::to_string(ran.status) + "): " + command_text(words));
    if (id.empty())
        fail("sbatch gave no job id: \"" + ran.out + "\"");
    return id;
}

void cancel(const std::vector<std::string>& ids)
{
    if (ids.empty())
        return;
    std::vector<std::string> words = {"scancel"};
    words.insert(words.end(), ids.begin(), ids.end());
    Ran ran = run_command(words, false); // what cancelling is for
    if (ran.status != 0)
        warn("could not cancel every job: " + command_text(words) + " ended with status " +
             std::to_string(ran.status));
}

} // namespace kesfx
