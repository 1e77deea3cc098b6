// Fuzzes kesfx's readers: the input's bytes as a file of the kind its first
// byte picks (an image of a sequence, or a video), opened and read as a
// render would. kesfx::Failure is how a file is refused; any other
// exception, a frame of another size than the input declares, or a
// sanitizer report is a finding.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tools/kesfx/media/input.h"
#include "tools/kesfx/support/errors.h"

namespace {

// The first byte picks the kind: '0' a PNG, '1' a TIFF, and so on.
const char* const kKinds[] = {"png", "tif", "bmp", "jpg", "mov", "mkv", "nut"};

// A folder of its own for the one file each input becomes, removed at exit.
struct Folder {
    Folder()
    {
        char name[] = "/tmp/fuzz_media_input-XXXXXX";
        if (!mkdtemp(name))
            abort();
        path = name;
    }
    ~Folder() { rmdir(path.c_str()); }
    std::string path;
};

const std::string& folder()
{
    static const Folder dir;
    return dir.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t kind = static_cast<uint8_t>(data[0] - '0') % (sizeof kKinds / sizeof *kKinds);
    std::string ext = kKinds[kind];
    bool image = kind < 4;
    std::string file = folder() + "/f_1." + ext;
    FILE* f = fopen(file.c_str(), "wb");
    if (!f || fwrite(data + 1, 1, size - 1, f) != size - 1 || fclose(f) != 0)
        abort();
    try {
        auto input = kesfx::open_input(image ? folder() + "/f_%d." + ext : file);
        for (int i : {0, 1, input->count() - 1}) {
            if (i < 0 || i >= input->count())
                continue;
            kes::Image img = input->read(i);
            if (img.width != input->width() || img.height != input->height())
                abort();
        }
    } catch (const kesfx::Failure&) {
    }
    unlink(file.c_str());
    return 0;
}
