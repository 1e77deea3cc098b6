#include "tests/windows/pe_file.h"

#include <string.h>

#include <fstream>
#include <iterator>

namespace kes::pe {

namespace {

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool PeFile::read16(uint32_t offset, uint16_t* v) const
{
    if (uint64_t(offset) + 2 > bytes_.size())
        return false;
    *v = get16(&bytes_[offset]);
    return true;
}

bool PeFile::read32(uint32_t offset, uint32_t* v) const
{
    if (uint64_t(offset) + 4 > bytes_.size())
        return false;
    *v = get32(&bytes_[offset]);
    return true;
}

bool PeFile::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sections_.clear();

    uint32_t pe = 0, signature = 0;
    if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z' || !read32(0x3c, &pe) ||
        !read32(pe, &signature) || signature != 0x00004550) {
        *error = path + ": not a PE file";
        return false;
    }
    uint16_t sections = 0, optional_size = 0, magic = 0;
    uint32_t coff = pe + 4, optional = coff + 20;
    if (!read16(coff, &machine_) || !read16(coff + 2, &sections) || !read16(coff + 16, &optional_size) ||
        !read16(coff + 18, &characteristics_) || !read16(optional, &magic) || (magic != 0x10b && magic != 0x20b)) {
        *error = path + ": bad PE headers";
        return false;
    }
    pe32plus_ = magic == 0x20b;
    uint32_t dir_count = 0, dirs = optional + (pe32plus_ ? 112 : 96);
    if (!read32(optional + (pe32plus_ ? 108 : 92), &dir_count) || dir_count > 16 ||
        dirs + 8 * dir_count > optional + optional_size) {
        *error = path + ": bad data directories";
        return false;
    }
    const uint32_t kResourceDirectory = 2;
    if (dir_count > kResourceDirectory &&
        (!read32(dirs + 8 * kResourceDirectory, &resource_rva_) || !read32(dirs + 8 * kResourceDirectory + 4, &resource_size_))) {
        *error = path + ": bad data directories";
        return false;
    }
    uint32_t table = optional + optional_size;
    for (uint32_t i = 0; i < sections; ++i) {
        Section s;
        uint32_t at = table + 40 * i;
        if (!read32(at + 8, &s.size) || !read32(at + 12, &s.rva) || !read32(at + 16, &s.raw_size) ||
            !read32(at + 20, &s.offset)) {
            *error = path + ": truncated section table";
            return false;
        }
        sections_.push_back(s);
    }
    return true;
}

bool PeFile::offset_of(uint32_t rva, uint32_t size, uint32_t* offset) const
{
    for (const Section& s : sections_) {
        uint64_t stored = s.raw_size < s.size ? s.raw_size : s.size;
        if (rva >= s.rva && uint64_t(rva) + size <= s.rva + stored) {
            *offset = s.offset + (rva - s.rva);
            return uint64_t(*offset) + size <= bytes_.size();
        }
    }
    return false;
}

bool PeFile::find_entry(uint32_t dir, const ResourceKey* key, uint32_t* target) const
{
    uint32_t at = 0;
    uint16_t named = 0, numbered = 0;
    if (dir + 16 > resource_size_ || !offset_of(resource_rva_ + dir, 16, &at) || !read16(at + 12, &named) ||
        !read16(at + 14, &numbered))
        return false;
    for (uint32_t i = 0; i < uint32_t(named) + numbered; ++i) {
        uint32_t name = 0, entry = at + 16 + 8 * i;
        if (!read32(entry, &name) || !read32(entry + 4, target))
            return false;
        if (!key) // any: the first entry
            return true;
        bool is_string = name & 0x80000000u;
        if (is_string != !key->text.empty())
            continue;
        if (!is_string) {
            if (name == key->id)
                return true;
            continue;
        }
        uint32_t s = 0;
        uint16_t length = 0;
        if (!offset_of(resource_rva_ + (name & 0x7fffffffu), 2, &s) || !read16(s, &length))
            return false;
        if (length != key->text.size())
            continue;
        bool same = true;
        for (uint16_t c = 0; c < length && same; ++c) {
            uint16_t ch = 0;
            same = read16(s + 2 + 2 * c, &ch) && ch == static_cast<uint8_t>(key->text[c]);
        }
        if (same)
            return true;
    }
    return false;
}

bool PeFile::resource(const ResourceKey& type, const ResourceKey& name, std::vector<uint8_t>* out) const
{
    // Three levels: type, name, language; the upper bit marks a directory.
    const uint32_t kDirectory = 0x80000000u;
    uint32_t level = 0;
    if (resource_rva_ == 0 || !find_entry(0, &type, &level) || !(level & kDirectory) ||
        !find_entry(level & ~kDirectory, &name, &level) || !(level & kDirectory) ||
        !find_entry(level & ~kDirectory, nullptr, &level) || (level & kDirectory))
        return false;
    uint32_t entry = 0, rva = 0, size = 0, data = 0;
    if (!offset_of(resource_rva_ + level, 16, &entry) || !read32(entry, &rva) || !read32(entry + 4, &size) ||
        !offset_of(rva, size, &data))
        return false;
    out->assign(bytes_.begin() + data, bytes_.begin() + data + size);
    return true;
}

namespace {

// Reads the fields of a dialog template in order, with the bounds checked once
// at the end: a read past the end yields zeros and marks the reader failed.
struct Reader {
    const std::vector<uint8_t>& d;
    size_t at = 0;
    bool failed = false;

    uint16_t u16()
    {
        if (at + 2 > d.size()) {
            failed = true;
            at = d.size();
            return 0;
        }
        at += 2;
        return get16(&d[at - 2]);
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    uint8_t u8()
    {
        if (at + 1 > d.size()) {
            failed = true;
            return 0;
        }
        return d[at++];
    }
    // A zero-terminated UTF-16 string, kept as Latin-1.
    std::string text()
    {
        std::string s;
        for (uint16_t c = u16(); c && !failed; c = u16())
            s.push_back(static_cast<char>(c < 256 ? c : '?'));
        return s;
    }
    // 0: none; 0xFFFF then a number; or a string.
    ResourceKey key()
    {
        ResourceKey k;
        size_t start = at;
        uint16_t first = u16();
        if (first == 0xffff)
            k.id = u16();
        else if (first != 0) {
            at = start;
            k.text = text();
        }
        return k;
    }
    void align4() { at = (at + 3) & ~size_t(3); }
};

} // namespace

bool parse_dialog(const std::vector<uint8_t>& data, Dialog* out, std::string* error)
{
    const uint32_t kSetFont = 0x40;
    Reader r{data};
    *out = Dialog{};
    bool extended = data.size() >= 4 && get16(&data[0]) == 1 && get16(&data[2]) == 0xffff;
    uint16_t count = 0;
    if (extended) {
        r.at = 4;
        r.u32(); // help id
        r.u32(); // extended style
        out->style = r.u32();
    } else {
        out->style = r.u32();
        r.u32(); // extended style
    }
    count = r.u16();
    out->x = static_cast<int16_t>(r.u16());
    out->y = static_cast<int16_t>(r.u16());
    out->cx = static_cast<int16_t>(r.u16());
    out->cy = static_cast<int16_t>(r.u16());
    r.key(); // menu
    r.key(); // window class
    out->caption = r.text();
    if (out->style & kSetFont) {
        out->point_size = r.u16();
        if (extended) {
            r.u16(); // weight
            r.u8();  // italic
            r.u8();  // character set
        }
        out->font = r.text();
    }
    for (uint16_t i = 0; i < count && !r.failed; ++i) {
        DialogItem item;
        r.align4();
        if (extended) {
            r.u32(); // help id
            r.u32(); // extended style
            item.style = r.u32();
        } else {
            item.style = r.u32();
            r.u32(); // extended style
        }
        item.x = static_cast<int16_t>(r.u16());
        item.y = static_cast<int16_t>(r.u16());
        item.cx = static_cast<int16_t>(r.u16());
        item.cy = static_cast<int16_t>(r.u16());
        item.id = extended ? static_cast<int32_t>(r.u32()) : static_cast<int16_t>(r.u16());
        item.window_class = r.key();
        item.text = r.key();
        uint16_t extra = r.u16();
        r.at += extra;
        out->items.push_back(item);
    }
    if (r.failed || r.at > data.size()) {
        *error = "dialog template truncated";
        return false;
    }
    return true;
}

bool parse_bitmap(const std::vector<uint8_t>& data, BitmapInfo* out)
{
    if (data.size() < 40 || get32(&data[0]) < 40)
        return false;
    out->width = static_cast<int32_t>(get32(&data[4]));
    out->height = static_cast<int32_t>(get32(&data[8]));
    out->bits_per_pixel = get16(&data[14]);
    return true;
}

} // namespace kes::pe
