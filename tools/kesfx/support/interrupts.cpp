#include "tools/kesfx/support/interrupts.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <string>

#include "tools/kesfx/support/errors.h"
#include "tools/kesfx/support/temp_files.h"

namespace kesfx {

namespace {

const int kTerminating[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

std::atomic<int> stop_signal{0};

void on_signal(int sig)
{
    int none = 0;
    if (stop_signal.compare_exchange_strong(none, sig))
        return;
    // A second signal: nothing more is waited for.
    remove_temp_folders_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void catch_signals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART; // reads and writes go on; the render looks at the flag between frames
    sigemptyset(&sa.sa_mask);
    for (int sig : kTerminating) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

int interrupted()
{
    return stop_signal.load();
}

void stop_for_signal(const std::string& outcome)
{
    int sig = interrupted();
    const char* name = sigabbrev_np(sig);
    throw Failure(128 + sig, std::string("interrupted by SIG") + (name ? name : std::to_string(sig).c_str()) + "; " +
                                 outcome);
}

} // namespace kesfx
