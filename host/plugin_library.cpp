#include "host/plugin_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>

namespace kes {

namespace {

template <typename Ehdr, typename Shdr>
bool find_section(const std::vector<uint8_t>& file, const std::string& name, std::vector<uint8_t>* out)
{
    if (file.size() < sizeof(Ehdr))
        return false;
    Ehdr eh;
    memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return false;
    auto header = [&](size_t i, Shdr* sh) {
        uint64_t at = eh.e_shoff + i * sizeof(Shdr);
        if (at + sizeof(Shdr) > file.size())
            return false;
        memcpy(sh, file.data() + at, sizeof *sh);
        return true;
    };
    Shdr strtab;
    if (!header(eh.e_shstrndx, &strtab) || strtab.sh_offset + strtab.sh_size > file.size())
        return false;
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!header(i, &sh) || sh.sh_name >= strtab.sh_size)
            return false;
        const char* s = reinterpret_cast<const char*>(file.data() + strtab.sh_offset + sh.sh_name);
        size_t room = strtab.sh_size - sh.sh_name;
        if (strnlen(s, room) == name.size() && name.compare(0, name.size(), s, name.size()) == 0) {
            if (sh.sh_offset + sh.sh_size > file.size())
                return false;
            out->assign(file.begin() + sh.sh_offset, file.begin() + sh.sh_offset + sh.sh_size);
            return true;
        }
    }
    return false;
}

} // namespace

bool read_elf_section(const std::string& path, const std::string& name, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return false;
    if (file[EI_CLASS] == ELFCLASS64)
        return find_section<Elf64_Ehdr, Elf64_Shdr>(file, name, out);
    if (file[EI_CLASS] == ELFCLASS32)
        return find_section<Elf32_Ehdr, Elf32_Shdr>(file, name, out);
    return false;
}

PluginLibrary::~PluginLibrary()
{
    close();
}

bool PluginLibrary::open(const std::string& path, std::string* error)
{
    close();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        *error = dlerror();
        return false;
    }
    entry_ = reinterpret_cast<PF_EntryPoint>(dlsym(handle_, "main"));
    if (!entry_) {
        *error = path + ": no entry point 'main'";
        close();
        return false;
    }
    path_ = path;
    read_elf_section(path, ".kes_pipl", &pipl_);
    return true;
}

void PluginLibrary::close()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
    path_.clear();
    pipl_.clear();
}

} // namespace kes
