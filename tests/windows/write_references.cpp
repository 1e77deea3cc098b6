// Renders the battery with the Linux plug-ins and keeps the results, which
// the Windows build must reproduce under wine:
//   kes_battery_references OUT_DIR PLUGIN.so...
// writes, for each plug-in, OUT_DIR/<Deliverable>.battery (the renders) and
// OUT_DIR/<Deliverable>.panel (the panel as our host's canvas shows it).
#include <stdio.h>

#include <filesystem>
#include <string>

#include "host/canvas.h"
#include "host/plugin_library.h"
#include "tests/windows/battery.h"

namespace {

bool panel(PF_EntryPoint entry, std::vector<kes::battery::Rendered>* out, std::string* error)
{
    kes::battery::PanelSetup setup;
    if (!kes::battery::panel_setup(entry, &setup, error))
        return false;
    kes::Canvas canvas(setup.width, setup.height, setup.background);
    // The text is drawn in the background colour and without a background fill, so the glyphs
    // leave no mark; the wine battery draws its panel the same way and compares pixel for pixel.
    canvas.context().text_color = setup.background;
    canvas.context().bk_mode = 1; // transparent
    if (!kes::battery::draw_panel(entry, setup, canvas.dc(), error))
        return false;
    kes::Image image = kes::Image::make(setup.width, setup.height);
    std::vector<uint8_t> rgb = canvas.rgb();
    // The canvas gives 3 bytes per pixel and the image holds 4: an opaque 255 first, then the
    // three colour bytes in order. Pixel 2, for example, takes rgb[6..8] into bytes 9..11, with
    // byte 8 set to 255.
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        image.bytes[4 * i] = 255;
        for (int c = 0; c < 3; ++c)
            image.bytes[4 * i + 1 + c] = rgb[3 * i + c];
    }
    out->push_back({"panel", std::move(image)});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUT_DIR PLUGIN.so...\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    // Passing an error code keeps a failure here from throwing; a directory that cannot be used
    // shows up later, when writing fails.
    std::filesystem::create_directories(dir, ec);
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        // The stem names the outputs: "/x/Foo.so" gives Foo.battery and Foo.panel.
        std::string name = std::filesystem::path(path).stem().string();
        kes::PluginLibrary library;
        std::string error;
        std::vector<kes::battery::Rendered> rendered, drawn;
        if (!library.open(path, &error) || !kes::battery::render_all(library.entry(), &rendered, &error) ||
            !panel(library.entry(), &drawn, &error)) {
            fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            // The first plug-in that fails ends the run; files already written for earlier
            // plug-ins stay.
            return 1;
        }
        if (!kes::battery::write_file(dir + "/" + name + ".battery", rendered) ||
            !kes::battery::write_file(dir + "/" + name + ".panel", drawn)) {
            fprintf(stderr, "cannot write to %s\n", dir.c_str());
            return 1;
        }
        printf("%s: %zu renders and the panel\n", name.c_str(), rendered.size());
    }
    return 0;
}
