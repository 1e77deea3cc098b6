// The Windows build of our host driving the Windows plug-ins, run under
// wine: LoadLibrary, GetProcAddress("main"), then the same battery as on
// Linux, whose results must come out byte for byte the same.
//   kes_wine_battery.exe PLUGIN_DIR REFERENCE_DIR
// Besides the renders: the panel drawn into a real GDI device context, the
// About box (dialog 103) run by Windows from the module's resources, and
// the manual's path. Prints one line per check and plug-in and exits
// non-zero when one failed. (A plain harness: GoogleTest needs a thread
// model that this toolchain's runtime lacks.)
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/host.h"
#include "host/plugin_library.h"
#include "tests/windows/battery.h"
#include "tests/support/plugin_list.h"
#include "tests/windows/import_patch.h"

namespace kes::test {
namespace {

std::string g_plugin_dir;
std::string g_reference_dir;

// What one check of one plug-in found wrong; empty when it passed.
using Failures = std::vector<std::string>;

// A path as Windows programs see the Unix file system under wine: drive Z:.
std::string windows_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path.rfind('\\', 0) == 0 ? "Z:" + path : path;
}

std::string plugin_file(const std::string& deliverable)
{
    return g_plugin_dir + "\\" + deliverable + ".AEX";
}

std::string describe_difference(const Image& got, const Image& want)
{
    if (got.width != want.width || got.height != want.height || got.rowbytes != want.rowbytes)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != want.bytes[i]) {
            size_t y = i / got.rowbytes, x = (i % got.rowbytes) / 4, c = i % 4;
            return "first difference at x=" + std::to_string(x) + " y=" + std::to_string(y) + " byte " +
                   std::to_string(c) + ": " + std::to_string(got.bytes[i]) + ", Linux " + std::to_string(want.bytes[i]);
        }
    return "";
}

// Every render of the battery equals the Linux build's. The library is
// loaded afresh, so module-wide state starts as it did on Linux.
void renders_like_linux(const std::string& name, Failures* failures)
{
    std::vector<battery::Rendered> expected, got;
    if (!battery::read_file(g_reference_dir + "\\" + name + ".battery", &expected)) {
        failures->push_back("no Linux results");
        return;
    }
    PluginLibrary library;
    std::string error;
    if (!library.open(plugin_file(name), &error) || !battery::render_all(library.entry(), &got, &error)) {
        failures->push_back(error);
        return;
    }
    if (got.size() != expected.size()) {
        failures->push_back(std::to_string(got.size()) + " renders, Linux " + std::to_string(expected.size()));
        return;
    }
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        std::string difference = got[i].label != expected[i].label
                                     ? "Linux rendered " + expected[i].label + " here"
                                     : describe_difference(got[i].output, expected[i].output);
        if (!difference.empty() && ++differing <= 5)
            failures->push_back(got[i].label + ": " + difference);
    }
    if (differing > 5)
        failures->push_back(std::to_string(differing) + " of " + std::to_string(got.size()) + " renders differ");
}

// The panel as Windows draws it into a 24-bit memory device context equals
// our Linux canvas pixel for pixel, the text being drawn in the background
// colour on both; drawn in black, the text shows in its two lines only.
HBITMAP make_surface(HDC dc, const battery::PanelSetup& setup, uint8_t** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = setup.width;
    info.bmiHeader.biHeight = -setup.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint8_t*>(pixels);
    return surface;
}

bool draw_on_windows(PF_EntryPoint entry, const battery::PanelSetup& setup, COLORREF text, Image* out,
                     std::string* error)
{
    HDC dc = CreateCompatibleDC(nullptr);
    uint8_t* bits = nullptr;
    HBITMAP surface = dc ? make_surface(dc, setup, &bits) : nullptr;
    if (!surface) {
        if (dc)
            DeleteDC(dc);
        *error = "no memory device context";
        return false;
    }
    HGDIOBJ old = SelectObject(dc, surface);
    RECT all{0, 0, setup.width, setup.height};
    HBRUSH brush = CreateSolidBrush(setup.background);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetTextColor(dc, text);
    SetBkMode(dc, TRANSPARENT);
    bool drawn = battery::draw_panel(entry, setup, dc, error);
    GdiFlush();
    *out = Image::make(setup.width, setup.height);
    size_t stride = (3 * size_t(setup.width) + 3) & ~size_t(3);
    for (int32_t y = 0; y < setup.height; ++y)
        for (int32_t x = 0; x < setup.width; ++x) {
            const uint8_t* bgr = bits + y * stride + 3 * x;
            uint8_t* p = out->px(x, y);
            p[0] = 255;
            p[1] = bgr[2];
            p[2] = bgr[1];
            p[3] = bgr[0];
        }
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    return drawn;
}

void panel_like_linux(const std::string& name, Failures* failures)
{
    std::vector<battery::Rendered> expected;
    if (!battery::read_file(g_reference_dir + "\\" + name + ".panel", &expected) || expected.size() != 1) {
        failures->push_back("no Linux panel");
        return;
    }
    PluginLibrary library;
    std::string error;
    battery::PanelSetup setup;
    Image hidden_text, black_text;
    if (!library.open(plugin_file(name), &error) || !battery::panel_setup(library.entry(), &setup, &error) ||
        !draw_on_windows(library.entry(), setup, setup.background, &hidden_text, &error) ||
        !draw_on_windows(library.entry(), setup, RGB(0, 0, 0), &black_text, &error)) {
        failures->push_back(error);
        return;
    }
    std::string difference = describe_difference(hidden_text, expected[0].output);
    if (!difference.empty())
        failures->push_back("panel: " + difference);
    int text_pixels = 0;
    for (int32_t y = 0; y < setup.height; ++y)
        for (int32_t x = 0; x < setup.width; ++x)
            if (memcmp(hidden_text.px(x, y), black_text.px(x, y), 4) != 0) {
                ++text_pixels;
                if (y < setup.update.top || y >= setup.update.top + 25 || x < setup.update.left) {
                    failures->push_back("text outside its lines at x=" + std::to_string(x) + " y=" + std::to_string(y));
                    return;
                }
            }
    if (text_pixels == 0)
        failures->push_back("no text drawn");
}

// What the plug-in asked of the shell and of the dialog manager, through
// its patched imports.
struct ShellCall {
    HWND owner;
    std::string verb, file;
    bool parameters, directory; // passed non-null
    int show;
};
std::vector<ShellCall> g_shell_calls;
std::vector<std::pair<HWND, INT_PTR>> g_end_dialog_calls;

HINSTANCE WINAPI watched_shell_execute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                       INT show)
{
    g_shell_calls.push_back({owner, verb ? verb : "(null)", file ? file : "(null)", parameters != nullptr,
                             directory != nullptr, show});
    return reinterpret_cast<HINSTANCE>(42); // success; nothing is opened
}

BOOL WINAPI watched_end_dialog(HWND dialog, INT_PTR result)
{
    g_end_dialog_calls.push_back({dialog, result});
    return EndDialog(dialog, result);
}

HMODULE module_of(const PluginLibrary& library)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(library.entry()), &module);
    return module;
}

// A plug-in loaded afresh with its shell and EndDialog calls watched, and a
// host whose main window is a real (hidden) window.
struct WatchedPlugin {
    PluginLibrary library;
    HWND main_window = nullptr;
    std::unique_ptr<Host> host;

    bool open(const std::string& name, Failures* failures)
    {
        std::string error;
        if (!library.open(plugin_file(name), &error)) {
            failures->push_back(error);
            return false;
        }
        HMODULE module = module_of(library);
        if (!patch_import(module, "SHELL32.dll", "ShellExecuteA", reinterpret_cast<void*>(watched_shell_execute)) ||
            !patch_import(module, "USER32.dll", "EndDialog", reinterpret_cast<void*>(watched_end_dialog))) {
            failures->push_back("does not import ShellExecuteA and EndDialog");
            return false;
        }
        main_window = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                      nullptr, nullptr);
        host = std::make_unique<Host>(library.entry());
        host->main_window = main_window;
        g_shell_calls.clear();
        g_end_dialog_calls.clear();
        return true;
    }
    ~WatchedPlugin()
    {
        host.reset();
        if (main_window)
            DestroyWindow(main_window);
    }
};

// The manual icon, clicked before any draw (the icon is then taken to be at
// 0), opens "KesTools AE.pdf" in the module's own folder.
void manual_beside_module(const std::string& name, Failures* failures)
{
    WatchedPlugin plugin;
    if (!plugin.open(name, failures))
        return;
    char module_path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module_of(plugin.library), module_path, MAX_PATH);
    std::string folder(module_path, n);
    folder.erase(folder.find_last_of('\\') + 1);
    if (_stricmp(folder.c_str(), (g_plugin_dir + "\\").c_str()) != 0)
        failures->push_back("module folder " + folder);
    if (plugin.host->click_panel(10, 10) != PF_Err_NONE)
        failures->push_back("click failed");
    if (g_shell_calls.size() != 1) {
        failures->push_back(std::to_string(g_shell_calls.size()) + " shell calls");
        return;
    }
    const ShellCall& call = g_shell_calls[0];
    if (call.file != folder + "KesTools AE.pdf")
        failures->push_back("opened " + call.file);
    if (call.owner != plugin.main_window || call.verb != "open" || call.parameters || call.directory || call.show != SW_SHOW)
        failures->push_back("shell call with other arguments");
}

// The About box, driven from a thread timer while the modal dialog runs: each
// step acts on the dialog, which must then be closed (with the result given)
// or still open.
struct Step {
    const char* what;
    void (*act)(HWND dialog);
    bool closes;
    INT_PTR result;
};

struct AboutRun {
    const Step* steps = nullptr;
    size_t count = 0;
    size_t next = 0;        // step to act on next
    size_t judged = 0;      // steps judged so far
    size_t ends_before = 0; // EndDialog calls before the last step acted
    int ticks = 0;
    HWND dialog = nullptr;
    HWND owner = nullptr;
    bool closed = false;
    Failures* failures = nullptr;
};
AboutRun* g_run = nullptr;
HWND g_last_dialog = nullptr;
std::string g_web_caption; // button 1001's, in the last dialog shown

BOOL CALLBACK find_dialog(HWND window, LPARAM found)
{
    char name[32];
    if (GetClassNameA(window, name, sizeof name) && strcmp(name, "#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK find_picture(HWND child, LPARAM found)
{
    char name[32];
    if (GetClassNameA(child, name, sizeof name) && _stricmp(name, "Static") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP &&
        SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

std::string item_text(HWND dialog, int id)
{
    char text[128] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void inspect_dialog(AboutRun& run)
{
    char caption[64] = "";
    GetWindowTextA(run.dialog, caption, sizeof caption);
    if (strcmp(caption, "About") != 0)
        run.failures->push_back(std::string("caption ") + caption);
    if (GetWindow(run.dialog, GW_OWNER) != run.owner)
        run.failures->push_back("not owned by the host's main window");
    g_last_dialog = run.dialog;
    g_web_caption = item_text(run.dialog, 1001);
    if (item_text(run.dialog, IDOK) != "OK" || item_text(run.dialog, IDCANCEL) != "Cancel" ||
        item_text(run.dialog, 1001).empty())
        run.failures->push_back("buttons OK, Cancel and 1001 not as expected");
    if (!(GetWindowLongA(GetDlgItem(run.dialog, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON))
        run.failures->push_back("OK is not the default button");
    bool picture = false;
    EnumChildWindows(run.dialog, find_picture, reinterpret_cast<LPARAM>(&picture));
    if (!picture)
        run.failures->push_back("no picture control showing a bitmap");
}

// Judges the step that acted last, once its messages have been handled.
void settle(AboutRun& run)
{
    if (run.judged == run.next || run.closed)
        return;
    const Step& step = run.steps[run.next - 1];
    run.judged = run.next;
    bool ended = g_end_dialog_calls.size() > run.ends_before;
    if (ended != step.closes)
        run.failures->push_back(std::string(step.what) + (ended ? ": closed the box" : ": left the box open"));
    else if (ended && (g_end_dialog_calls.back().first != run.dialog || g_end_dialog_calls.back().second != step.result))
        run.failures->push_back(std::string(step.what) + ": ended with " + std::to_string(g_end_dialog_calls.back().second));
    run.closed = ended;
}

void CALLBACK about_tick(HWND, UINT, UINT_PTR, DWORD)
{
    AboutRun& run = *g_run;
    ++run.ticks;
    if (!run.dialog) {
        EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&run.dialog));
        if (run.dialog)
            inspect_dialog(run);
        return;
    }
    if (run.ticks % 3) // let posted messages arrive before judging
        return;
    settle(run);
    if (run.closed)
        return;
    if (run.next < run.count) {
        run.ends_before = g_end_dialog_calls.size();
        run.steps[run.next++].act(run.dialog);
    } else {
        run.failures->push_back("the box stayed open");
        run.closed = true;
        EndDialog(run.dialog, 0);
    }
}

void run_about(const std::string& name, const Step* steps, size_t count, Failures* failures)
{
    WatchedPlugin plugin;
    if (!plugin.open(name, failures))
        return;
    AboutRun run;
    run.steps = steps;
    run.count = count;
    run.owner = plugin.main_window;
    run.failures = failures;
    g_run = &run;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, about_tick);
    PF_Err err = plugin.host->send(PF_Cmd_ABOUT);
    KillTimer(nullptr, timer);
    settle(run);
    g_run = nullptr;
    if (err != PF_Err_NONE)
        failures->push_back("About returned " + std::to_string(err));
    if (!run.dialog)
        failures->push_back("no dialog was shown");
    else if (!run.closed)
        failures->push_back("the box ended without a step closing it");
}

void command(HWND dialog, WORD id, WORD code)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void about_buttons(const std::string& name, Failures* failures)
{
    static const Step steps[] = {
        {"web button", [](HWND d) { command(d, 1001, BN_CLICKED); }, false, 0},
        {"OK with notification 1", [](HWND d) { command(d, IDOK, 1); }, false, 0},
        {"OK", [](HWND d) { command(d, IDOK, BN_CLICKED); }, true, IDOK},
    };
    run_about(name, steps, 3, failures);
    // The address opened is the web button's caption; the box owns the call.
    if (g_shell_calls.size() != 1 || g_shell_calls[0].owner != g_last_dialog || g_shell_calls[0].verb != "open" ||
        g_shell_calls[0].file != g_web_caption || g_shell_calls[0].parameters || g_shell_calls[0].directory ||
        g_shell_calls[0].show != SW_SHOW)
        failures->push_back("the web button did not open its address once");
}

void about_cancel(const std::string& name, Failures* failures)
{
    static const Step steps[] = {{"Cancel", [](HWND d) { command(d, IDCANCEL, BN_CLICKED); }, true, IDCANCEL}};
    run_about(name, steps, 1, failures);
}

void about_escape_and_close_box(const std::string& name, Failures* failures)
{
    static const Step escape[] = {
        {"Escape", [](HWND d) { PostMessageA(GetFocus() ? GetFocus() : d, WM_KEYDOWN, VK_ESCAPE, 0); }, true, IDCANCEL}};
    static const Step close_box[] = {
        {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, true, IDCANCEL}};
    run_about(name, escape, 1, failures);
    run_about(name, close_box, 1, failures);
}

struct Check {
    const char* name;
    void (*run)(const std::string& deliverable, Failures* failures);
};

const Check kChecks[] = {
    {"renders like Linux", renders_like_linux},
    {"panel like Linux", panel_like_linux},
    {"manual beside the module", manual_beside_module},
    {"About: web button, OK", about_buttons},
    {"About: Cancel", about_cancel},
    {"About: Escape, close box", about_escape_and_close_box},
};

} // namespace
} // namespace kes::test

int main(int argc, char** argv)
{
    using namespace kes::test;
    if (argc != 3) {
        fprintf(stderr, "usage: %s PLUGIN_DIR REFERENCE_DIR\n", argv[0]);
        return 2;
    }
    g_plugin_dir = windows_path(argv[1]);
    g_reference_dir = windows_path(argv[2]);
    int passed = 0, failed = 0;
    for (const Check& check : kChecks)
        for (const std::string& deliverable : split_plugin_list(KES_PLUGINS)) {
            Failures failures;
            check.run(deliverable, &failures);
            printf("%s %s: %s\n", failures.empty() ? "ok  " : "FAIL", deliverable.c_str(), check.name);
            for (const std::string& f : failures)
                printf("      %s\n", f.c_str());
            ++(failures.empty() ? passed : failed);
            fflush(stdout);
        }
    printf("wine: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
