// The dialog, shell and module stand-ins, under our host's desktop.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/desktop.h"
#include "platform/dialog.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/shell.h"

namespace kes::test {
namespace {

HMODULE self()
{
    return kes_module_of(reinterpret_cast<const void*>(&kes_module_of));
}

// Ends the dialog on OK only; counts everything else as handled.
INT_PTR CALLBACK ok_only(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
        EndDialog(dialog, 7);
        return TRUE;
    }
    return message == WM_CLOSE; // refuses the close box
}

// Handles nothing: what the dialog manager does by itself shows.
INT_PTR CALLBACK plain(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_COMMAND)
        EndDialog(dialog, LOWORD(wparam));
    return FALSE;
}

TEST(Dialog, RunsTheProcedureUnderTheUsersMessages)
{
    Desktop desktop;
    desktop.user = {Desktop::command(1001), Desktop::command(IDOK), Desktop::command(IDCANCEL)};
    EXPECT_EQ(DialogBoxParamA(self(), MAKEINTRESOURCEA(103), reinterpret_cast<HWND>(0x99), ok_only, 5), 7);
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    const DialogRun& run = desktop.dialogs[0];
    EXPECT_EQ(run.caption, "About");
    EXPECT_EQ(run.owner, reinterpret_cast<void*>(0x99));
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_EQ(run.answers[0].message.message, static_cast<uint32_t>(WM_INITDIALOG));
    EXPECT_EQ(run.answers[0].message.lparam, 5);
    EXPECT_FALSE(run.answers[1].ended);
    EXPECT_TRUE(run.answers[2].ended);
    EXPECT_EQ(desktop.user.size(), 1u); // what came after the end is not sent

    // The close box: WM_CLOSE, which the dialog manager turns into Cancel.
    desktop.user.clear();
    EXPECT_EQ(DialogBoxParamA(self(), MAKEINTRESOURCEA(103), nullptr, plain, 0), IDCANCEL);
    ASSERT_EQ(desktop.dialogs[1].answers.size(), 3u);
    EXPECT_EQ(desktop.dialogs[1].answers[1].message.message, static_cast<uint32_t>(WM_CLOSE));
    EXPECT_EQ(desktop.dialogs[1].answers[2].message.wparam, static_cast<uintptr_t>(IDCANCEL));
    // A procedure that refuses it is left once the user has done all there is.
    EXPECT_EQ(DialogBoxParamA(self(), MAKEINTRESOURCEA(103), nullptr, ok_only, 0), 0);
    EXPECT_FALSE(desktop.dialogs.back().answers.back().ended);

    EXPECT_EQ(DialogBoxParamA(self(), MAKEINTRESOURCEA(104), nullptr, plain, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, plain, 0), -1);
    EXPECT_EQ(desktop.dialogs.size(), 3u);
}

TEST(Module, FileNameIsTheLoadedPathCutToTheBuffer)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char buffer[4096];
    EXPECT_EQ(GetModuleFileNameA(self(), buffer, sizeof buffer), static_cast<DWORD>(n));
    EXPECT_STREQ(buffer, exe);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), static_cast<DWORD>(n));

    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetModuleFileNameA(self(), buffer, 5), 5u); // cut: the size, ended inside it
    EXPECT_EQ(std::string(buffer), std::string(exe, 4));
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(GetModuleFileNameA(self(), buffer, 0), 0u);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<char*>(self()) + 1, buffer, sizeof buffer), 0u);
}

TEST(Shell, DesktopSeesTheRequest)
{
    Desktop desktop;
    desktop.shell_result = 2;
    EXPECT_EQ(ShellExecuteA(reinterpret_cast<HWND>(0x5), "open", "a b.pdf", nullptr, nullptr, SW_SHOW),
              reinterpret_cast<HINSTANCE>(2));
    ASSERT_EQ(desktop.opened.size(), 1u);
    const ShellRequest& r = desktop.opened[0];
    EXPECT_EQ(r.owner, reinterpret_cast<void*>(0x5));
    EXPECT_EQ(r.verb, "open");
    EXPECT_EQ(r.file, "a b.pdf");
    EXPECT_EQ(r.parameters, std::nullopt);
    EXPECT_EQ(r.directory, std::nullopt);
    EXPECT_EQ(r.show, SW_SHOW);
}

// Without a desktop the target goes to the opener on PATH as its one
// argument: here a stand-in opener that writes down its arguments.
TEST(Shell, OpenerGetsTheTargetAsOneArgumentWithoutAShell)
{
    char dir_template[] = "/tmp/kes_shell_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    std::string log = dir + "/args";
    {
        std::ofstream opener(dir + "/xdg-open");
        opener << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" << log << ".tmp\"\nmv \""
               << log << ".tmp\" \"" << log << "\"\n";
    }
    chmod((dir + "/xdg-open").c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);

    auto opened = [&](const char* file) {
        unlink(log.c_str());
        HINSTANCE r = ShellExecuteA(nullptr, "open", file, nullptr, nullptr, SW_SHOW);
        EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
        // The opener runs detached; give it a moment to write.
        for (int i = 0; i < 500 && access(log.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(opened("/x/KesTools AE.pdf; touch pwned"), "[/x/KesTools AE.pdf; touch pwned]");
    EXPECT_EQ(opened("$(id)`id`'\""), "[$(id)`id`'\"]");
    EXPECT_EQ(opened("www.example.com"), "[http://www.example.com]"); // a web address to the shell
    EXPECT_EQ(ShellExecuteA(nullptr, "print", "a.pdf", nullptr, nullptr, SW_SHOW), reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC));
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, SW_SHOW), reinterpret_cast<HINSTANCE>(SE_ERR_FNF));

    setenv("PATH", old_path.c_str(), 1);
    std::string cleanup = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
} // namespace kes::test
