#include "tools/kesfx/support/temp_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "tools/kesfx/support/errors.h"
#include "tools/kesfx/support/interrupts.h"

namespace fs = std::filesystem;

namespace kesfx {

namespace {

const char kPrefix[] = ".kesfx-";
const char kSuffix[] = ".tmp";

// The folders a signal handler removes: published before each is made, so
// one made a moment before the signal is found too.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
Slot slots[16];

struct Folder {
    std::string path;
    int slot = -1;
    int files = 0;
};
std::mutex mutex;
std::map<std::string, Folder> folders; // by output folder
std::set<std::string> swept;          // output folders already rid of stale temporaries

std::string read_host_name()
{
    char name[HOST_NAME_MAX + 1] = "";
    gethostname(name, sizeof name);
    name[HOST_NAME_MAX] = '\0';
    std::string out;
    for (const char* c = name; *c; ++c)
        out += isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_' ? *c : '_';
    return out.empty() ? "host" : out;
}

const std::string& host_name()
{
    static const std::string name = read_host_name();
    return name;
}

const std::string& own_name()
{
    static const std::string name = kPrefix + host_name() + "-" + std::to_string(getpid()) + kSuffix;
    return name;
}

// A temporary folder of a process of this host that no longer runs. Other
// hosts' processes (a render farm on a shared folder) are never judged.
bool stale(const std::string& name)
{
    const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return false;
    std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    size_t dash = middle.rfind('-');
    if (dash == std::string::npos || middle.substr(0, dash) != host_name())
        return false;
    std::string digits = middle.substr(dash + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    pid_t pid = static_cast<pid_t>(std::stol(digits));
    return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

void sweep(const std::string& dir)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (stale(entry.path().filename().string()))
            fs::remove_all(entry.path(), ec);
}

// The temporary folder in `dir` for `target`, made when it is not there.
std::string acquire(const std::string& dir, const std::string& target)
{
    std::lock_guard<std::mutex> lock(mutex);
    Folder& f = folders[dir];
    if (f.files++ > 0)
        return f.path;
    if (swept.insert(dir).second)
        sweep(dir);
    f.path = dir + "/" + own_name();
    for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]) && f.slot < 0; ++i)
        if (!slots[i].used.load() && f.path.size() < sizeof slots[i].path) {
            memcpy(slots[i].path, f.path.c_str(), f.path.size() + 1);
            slots[i].used.store(true);
            f.slot = i;
        }
    if (mkdir(f.path.c_str(), 0700) != 0 && errno != EEXIST) {
        int e = errno;
        if (f.slot >= 0)
            slots[f.slot].used.store(false);
        folders.erase(dir);
        fail("cannot write " + target + ": " + strerror(e));
    }
    return f.path;
}

void release(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = folders.find(dir);
    if (it == folders.end() || --it->second.files > 0)
        return;
    rmdir(it->second.path.c_str());
    if (it->second.slot >= 0)
        slots[it->second.slot].used.store(false);
    folders.erase(it);
}

std::string folder_of(const std::string& target)
{
    std::string dir = fs::path(target).parent_path().string();
    return dir.empty() ? "." : dir;
}

// Renames without replacing an existing target, where the file system can
// tell (rename without replace, else a hard link, which fails on an
// existing name); false with errno set, EEXIST when the target exists.
bool put_in_place(const std::string& from, const std::string& to, bool replace)
{
    if (replace)
        return rename(from.c_str(), to.c_str()) == 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Neither: a file system without hard links. Looked at, then renamed.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

// An advisory lock on a folder, held while it lives. Where the file system
// offers none, the commit goes ahead without it.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

void remove_folder_now(const char* path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buf[4096];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
        for (long at = 0; at < n;) {
            struct Entry {
                uint64_t ino;
                int64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const Entry* e = reinterpret_cast<const Entry*>(buf + at);
            if (strcmp(e->name, ".") != 0 && strcmp(e->name, "..") != 0)
                unlinkat(fd, e->name, 0);
            at += e->reclen;
        }
    }
    close(fd);
    rmdir(path);
}

} // namespace

TempFile::TempFile(const std::string& target) : target_(target)
{
    std::string dir = folder_of(target);
    folder_ = acquire(dir, target);
    path_ = folder_ + "/" + fs::path(target).filename().string();
}

TempFile::~TempFile()
{
    if (!kept_)
        unlink(path_.c_str());
    release(folder_of(target_));
}

void commit_files(const std::vector<TempFile*>& files, bool replace)
{
    if (files.empty())
        return;
    FolderLock lock(folder_of(files.front()->target()));
    // Asked to stop while the files were written or the lock awaited:
    // nothing goes into place, and the temporary files go.
    if (interrupted())
        stop_for_signal();
    std::vector<std::string> added, replaced;
    for (TempFile* f : files) {
        struct stat st;
        bool existed = lstat(f->target().c_str(), &st) == 0;
        if (!put_in_place(f->path(), f->target(), replace)) {
            int e = errno;
            for (const std::string& a : added)
                unlink(a.c_str());
            std::string why = !replace && e == EEXIST ? f->target() + " exists; use --force to replace it"
                                                      : "cannot write " + f->target() + ": " + strerror(e);
            if (replaced.empty())
                fail(why + "; nothing was written");
            fail(why + "; " +
                 (replaced.size() == 1 ? replaced[0] + " was"
                                       : std::to_string(replaced.size()) + " images, " + replaced.front() + " to " +
                                             replaced.back() + ", were") +
                 " already replaced");
        }
        f->kept_ = true;
        (existed ? replaced : added).push_back(f->target());
    }
}

void remove_temp_folders_now()
{
    for (Slot& s : slots)
        if (s.used.load())
            remove_folder_now(s.path);
}

} // namespace kesfx
