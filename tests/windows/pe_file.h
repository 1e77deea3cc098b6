// A small reader of Windows PE files (DLLs and executables, 32- and 64-bit)
// for checking what the cross builds produce without running them: the
// headers and the resource tree, and the resource formats our plug-ins carry.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kes::pe {

enum : uint16_t {
    kMachineI386 = 0x14c,
    kMachineAmd64 = 0x8664,
    kCharacteristicDll = 0x2000,
};

enum : uint16_t {
    kResourceBitmap = 2,
    kResourceDialog = 5,
};

// A resource type or name: a number, or a string when `text` is not empty.
struct ResourceKey {
    uint16_t id = 0;
    std::string text;
};

class PeFile {
public:
    // Reads and checks the headers; on failure says why in *error.
    bool load(const std::string& path, std::string* error);

    uint16_t machine() const { return machine_; }
    uint16_t characteristics() const { return characteristics_; }
    bool is_64bit() const { return pe32plus_; }

    // The data of a resource (its first language), or false when the file
    // has no such resource.
    bool resource(const ResourceKey& type, const ResourceKey& name, std::vector<uint8_t>* out) const;

private:
    struct Section {
        uint32_t rva, size, offset, raw_size;
    };
    // File offset of `size` bytes at an address, or false when they do not lie
    // within one section's stored bytes.
    bool offset_of(uint32_t rva, uint32_t size, uint32_t* offset) const;
    // The entry of a resource directory (at `dir`, relative to the resource
    // section) whose key matches; the entry's offset word, or false.
    bool find_entry(uint32_t dir, const ResourceKey* key, uint32_t* target) const;
    bool read16(uint32_t offset, uint16_t* v) const;
    bool read32(uint32_t offset, uint32_t* v) const;

    std::vector<uint8_t> bytes_;
    std::vector<Section> sections_;
    uint16_t machine_ = 0;
    uint16_t characteristics_ = 0;
    bool pe32plus_ = false;
    uint32_t resource_rva_ = 0;
    uint32_t resource_size_ = 0;
};

// A dialog template, classic or extended, as the dialog manager reads it.
struct DialogItem {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int32_t id = 0;
    ResourceKey window_class; // atom 0x80 button, 0x82 static, ...
    ResourceKey text;         // or the number of the picture it shows
};

struct Dialog {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    uint16_t point_size = 0;
    std::string font;
    std::vector<DialogItem> items;
};

bool parse_dialog(const std::vector<uint8_t>& data, Dialog* out, std::string* error);

// The header of a bitmap resource (a BITMAPINFOHEADER).
struct BitmapInfo {
    int32_t width = 0, height = 0;
    uint16_t bits_per_pixel = 0;
};

bool parse_bitmap(const std::vector<uint8_t>& data, BitmapInfo* out);

} // namespace kes::pe
