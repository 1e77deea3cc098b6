#include "tools/kesfx/support/errors.h"

#include <stdio.h>

#include <mutex>

namespace kesfx {

namespace {

std::mutex stderr_mutex;
bool status_open = false; // a status line without its line end

void end_open_status()
{
    if (status_open)
        fputc('\n', stderr);
    status_open = false;
}

} // namespace

void warn(const std::string& message)
{
    print_message("kesfx: warning: " + message);
}

void draw_status(const std::string& text)
{
    std::lock_guard<std::mutex> lock(stderr_mutex);
    fprintf(stderr, "\r\033[K%s", text.c_str());
    fflush(stderr);
    status_open = true;
}

void end_status()
{
    std::lock_guard<std::mutex> lock(stderr_mutex);
    end_open_status();
    fflush(stderr);
}

void print_message(const std::string& line)
{
    std::lock_guard<std::mutex> lock(stderr_mutex);
    end_open_status();
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
}

} // namespace kesfx
