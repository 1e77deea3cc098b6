#include "host/plugin_library.h"

#include <string.h>

#include <fstream>
#include <iterator>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace kes {

#if !defined(_WIN32)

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

#endif

namespace {

#if defined(_WIN32)

void* load(const std::string& path, std::string* error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        *error = path + ": LoadLibrary failed, error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* symbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unload(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

// Resource 16000 of type "PIPL", where a Windows host looks for it.
void read_pipl(void* handle, const std::string&, std::vector<uint8_t>* out)
{
    HMODULE module = static_cast<HMODULE>(handle);
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPL");
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const uint8_t* bytes = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
    if (bytes)
        out->assign(bytes, bytes + SizeofResource(module, res));
}

#else

void* load(const std::string& path, std::string* error)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        *error = dlerror();
    return handle;
}

void* symbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void unload(void* handle)
{
    dlclose(handle);
}

void read_pipl(void*, const std::string& path, std::vector<uint8_t>* out)
{
    read_elf_section(path, ".kes_pipl", out);
}

#endif

} // namespace

PluginLibrary::~PluginLibrary()
{
    close();
}

bool PluginLibrary::open(const std::string& path, std::string* error)
{
    close();
    handle_ = load(path, error);
    if (!handle_)
        return false;
    entry_ = reinterpret_cast<PF_EntryPoint>(symbol(handle_, "main"));
    if (!entry_) {
        *error = path + ": no entry point 'main'";
        close();
        return false;
    }
    path_ = path;
    read_pipl(handle_, path, &pipl_);
    return true;
}

void PluginLibrary::close()
{
    if (handle_)
        unload(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
    path_.clear();
    pipl_.clear();
}

} // namespace kes
