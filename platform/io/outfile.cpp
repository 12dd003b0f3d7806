// How an output file is replaced: the one door every program's outputs go through (outfile.h).
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>

#include "io/io.h"

namespace plat {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links

bool failWith(int err) {
    errno = err;
    return false;
}

// The file `path` names once its links are followed, with its status (*exists false when there is
// none yet). False with errno for a loop, a refused link, or a path the system cannot look at.
bool resolve(const char* path, unsigned flags, std::string* target, struct stat* st, bool* exists) {
    std::string p = path;
    for (int links = 0;; ++links) {
        if (::lstat(p.c_str(), st) != 0) {
            if (errno != ENOENT) return false;
            *exists = false;
            break;
        }
        *exists = true;
        if (!S_ISLNK(st->st_mode)) break;
        if ((flags & kOutNoFollow) || links == kMaxLinks) return failWith(ELOOP);
        char to[PATH_MAX];
        ssize_t n = ::readlink(p.c_str(), to, sizeof to - 1);
        if (n < 0) return false;
        to[n] = '\0';
        if (to[0] == '/') {
            p = to;
        } else {
            size_t slash = p.rfind('/');
            p = slash == std::string::npos ? std::string(to) : p.substr(0, slash + 1) + to;
        }
    }
    *target = p;
    return true;
}

// Splits a target into its folder and its name within it.
bool split(const std::string& target, std::string* dir, std::string* name) {
    size_t slash = target.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    *name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") return failWith(EISDIR);
    return true;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file of a short name of its own in the folder, so a target near the system's length limit
// still has room beside it, and two outputs to one name never write into each other.
int makeTemporary(int dirFd, std::string* temp) {
    static std::mt19937 gNames{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string name = ".zavrikon-";
        for (int i = 0; i < 6; ++i) name += kChars[gNames() % (sizeof kChars - 1)];
        int fd = io_openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            *temp = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void closeDir(OutFile* out) {
    if (out->dirFd >= 0) ::close(out->dirFd);
    out->dirFd = -1;
}

}  // namespace

bool out_open(OutFile* out, const char* path, unsigned flags) {
    *out = OutFile{};
    if (!path || !*path) return failWith(ENOENT);
    if ((flags & kOutStandard) && std::string(path) == "-") {
        out->fd = STDOUT_FILENO;
        out->standard = out->inPlace = true;
        return true;
    }
    std::string target, dir;
    struct stat st;
    bool exists = false;
    if (!resolve(path, flags, &target, &st, &exists) || !split(target, &dir, &out->name)) return false;
    if (exists && S_ISDIR(st.st_mode)) return failWith(EISDIR);
    out->dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out->dirFd < 0) return false;
    if (exists && !S_ISREG(st.st_mode)) {  // a device or a pipe: what is written goes to it as it comes
        // A file of our own never waits for a reader that may not come; a user's pipe does, as a
        // shell's redirection would.
        out->inPlace = true;
        int nonBlocking = (flags & kOutNoFollow) ? O_NONBLOCK : 0;
        out->fd = io_openat(out->dirFd, out->name.c_str(), O_WRONLY | O_NOFOLLOW | nonBlocking, 0);
        if (out->fd >= 0 && nonBlocking) ::fcntl(out->fd, F_SETFL, ::fcntl(out->fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        out->fd = makeTemporary(out->dirFd, &out->temp);
        // The mode the file will have once it takes the target's place; a file system without
        // modes keeps its own.
        if (out->fd >= 0) (void)::fchmod(out->fd, exists ? (st.st_mode & 07777) : newFileMode());
    }
    if (out->fd < 0) {
        int err = errno;
        closeDir(out);
        return failWith(err);
    }
    return true;
}

bool out_write(OutFile* out, const void* data, size_t size) {
    if (out->error) return failWith(out->error);
    if (out->fd < 0) return failWith(EBADF);
    if (size == 0) return true;
    if (!io_write(out->fd, data, size)) {
        out->error = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool out_commit(OutFile* out) {
    if (out->fd < 0) return failWith(EBADF);
    if (out->standard) {
        int err = out->error;
        *out = OutFile{};
        return err ? failWith(err) : true;
    }
    int err = out->error;
    if (io_close(out->fd) != 0 && !err) err = errno ? errno : EIO;
    out->fd = -1;
    if (!err && !out->temp.empty() &&
        ::renameat(out->dirFd, out->temp.c_str(), out->dirFd, out->name.c_str()) != 0)
        err = errno;
    if (err && !out->temp.empty()) ::unlinkat(out->dirFd, out->temp.c_str(), 0);
    closeDir(out);
    *out = OutFile{};
    return err ? failWith(err) : true;
}

void out_discard(OutFile* out) {
    int err = errno;
    if (out->fd >= 0 && !out->standard) io_close(out->fd);
    if (!out->temp.empty() && out->dirFd >= 0) ::unlinkat(out->dirFd, out->temp.c_str(), 0);
    closeDir(out);
    *out = OutFile{};
    errno = err;
}

bool write_whole(const char* path, const void* data, size_t size, unsigned flags, int* error) {
    OutFile out;
    bool ok = out_open(&out, path, flags);
    if (ok && !out_write(&out, data, size)) {
        out_discard(&out);
        ok = false;
    }
    if (ok) ok = out_commit(&out);
    if (!ok && error) *error = errno;
    return ok;
}

}  // namespace plat
