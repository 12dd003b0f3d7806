// Binary file output and input and the C runtime's directory services, over the platform's file choke
// point.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/io.h"
#include "outfile.h"
#include "win16.h"

namespace plat {
namespace {

#ifdef ZV_IO_FAULTS
int gOpenCountdown = 0, gOpenErr = 0;
int gWriteCountdown = 0, gWriteErr = 0;
bool gFired = false;
std::string gFiredPath;

bool inject(int* countdown, int err) {
    if (*countdown <= 0) return false;
    if (--*countdown > 0) return false;
    errno = err;
    gFired = true;
    return true;
}
#endif

}  // namespace

#ifdef ZV_IO_FAULTS
void io_fail_open(int nth, int err) {
    gOpenCountdown = nth;
    gOpenErr = err;
    gFired = false;
    gFiredPath.clear();
}
void io_fail_write(int nth, int err) {
    gWriteCountdown = nth;
    gWriteErr = err;
    gFired = false;
    gFiredPath.clear();
}
bool io_fault_fired() { return gFired; }
const std::string& io_fault_path() { return gFiredPath; }
#endif

int io_open(const char* path, int flags, int mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
#ifdef ZV_IO_FAULTS
    if (inject(&gOpenCountdown, gOpenErr)) {
        gFiredPath = path;
        return -1;
    }
#endif
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int io_openat(int dirFd, const char* name, int flags, int mode) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
#ifdef ZV_IO_FAULTS
    if (inject(&gOpenCountdown, gOpenErr)) {
        gFiredPath = name;
        return -1;
    }
#endif
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool io_write(int fd, const void* data, size_t size) {
#ifdef ZV_IO_FAULTS
    if (inject(&gWriteCountdown, gWriteErr)) return false;
#endif
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool io_read_file(int fd, size_t limit, std::vector<uint8_t>* out) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return false;
    out->clear();
    out->reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (out->size() + static_cast<size_t>(n) > limit) return false;  // grew while we read
        out->insert(out->end(), buffer, buffer + n);
    }
    return true;
}

int io_close(int fd) { return ::close(fd) == 0 ? 0 : -1; }

}  // namespace plat

// The program's binary output goes through the output door: a file it writes appears whole at
// _lclose, or not at all.
namespace {
std::unordered_map<HFILE, plat::OutFile>& openOutputs() {
    static std::unordered_map<HFILE, plat::OutFile> outputs;
    return outputs;
}
}  // namespace

HFILE _lcreat(LPCSTR path, int /*attribute: read-only, hidden and system have no meaning here*/) {
    plat::OutFile out;
    if (!plat::out_open(&out, path)) return HFILE_ERROR;
    HFILE h = out.fd;
    openOutputs()[h] = std::move(out);
    return h;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    auto it = openOutputs().find(file);
    if (it == openOutputs().end() || (count > 0 && !buffer)) return static_cast<UINT>(HFILE_ERROR);
    if (count == 0) return 0;
    return plat::out_write(&it->second, buffer, count) ? count : static_cast<UINT>(HFILE_ERROR);
}

// Files opened for reading: only these are read or closed as inputs. A tool may read several at
// once on threads of its own, so the set has a lock.
static std::unordered_set<HFILE>& openInputs() {
    static std::unordered_set<HFILE> inputs;
    return inputs;
}
static std::mutex gInputsLock;

static bool isInput(HFILE file) {
    std::lock_guard<std::mutex> hold(gInputsLock);
    return openInputs().count(file) > 0;
}

HFILE _lopen(LPCSTR path, int mode) {
    if (mode != OF_READ) {
        errno = EINVAL;
        return HFILE_ERROR;
    }
    int fd = plat::io_open(path, O_RDONLY, 0);
    if (fd < 0) return HFILE_ERROR;
    std::lock_guard<std::mutex> hold(gInputsLock);
    openInputs().insert(fd);
    return fd;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    if (!isInput(file) || (count > 0 && !buffer)) {
        errno = EBADF;
        return static_cast<UINT>(HFILE_ERROR);
    }
    for (;;) {
        ssize_t n = ::read(file, buffer, count);
        if (n >= 0) return static_cast<UINT>(n);
        if (errno != EINTR) return static_cast<UINT>(HFILE_ERROR);
    }
}

HFILE _lclose(HFILE file) {
    bool input;
    {
        std::lock_guard<std::mutex> hold(gInputsLock);
        input = openInputs().erase(file) > 0;
    }
    if (input) return plat::io_close(file) == 0 ? 0 : HFILE_ERROR;
    auto it = openOutputs().find(file);
    if (it == openOutputs().end()) return HFILE_ERROR;
    plat::OutFile out = std::move(it->second);
    openOutputs().erase(it);
    return plat::out_commit(&out) ? 0 : HFILE_ERROR;
}

char* _getcwd(char* buffer, int size) {
    if (!buffer) return ::getcwd(nullptr, 0);  // the C runtime's convention: a malloc'd copy
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return ::getcwd(buffer, static_cast<size_t>(size));
}

int _unlink(LPCSTR path) {
    if (!path) return -1;
    return ::unlink(path) == 0 ? 0 : -1;
}

// ---- The file a running program keeps for itself

namespace {

std::string g_claimed;  // the path _claimfile gave, empty when none
int g_lockFd = -1;      // the folder it lies in, locked, when it is the preferred file

// The folder of a path ("." for a bare name, "/" for the root's files).
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a new file can be made in the folder: the only test that holds for every user and file
// system (root passes a mode check where the file system refuses).
bool folderWritable(const std::string& dir) {
    std::string probe = dir + "/.zavrikon-XXXXXX";
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
}

// The preferred file's folder, locked for this process: the chart file itself is replaced whole
// at every change (written beside it, then renamed), so a lock on it would not outlive the first
// chart. -1 when the folder cannot be written, the name is taken by something other than a plain
// file, or another running process holds the lock.
int lockPreferred(const std::string& preferred) {
    struct stat st;
    if (::lstat(preferred.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;  // a link, a folder ...
    std::string dir = folderOf(preferred);
    if (!folderWritable(dir)) return -1;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new private file in the user's runtime directory, else the temporary directory: made with
// O_EXCL (mkstemp), so no link or file already there is ever taken, and readable by the user only.
std::string makePrivate() {
    std::vector<std::string> dirs;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') dirs.push_back(runtime);
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (!ec && !temp.empty()) dirs.push_back(temp);
    dirs.push_back("/tmp");
    for (const std::string& dir : dirs) {
        std::string path = dir + (dir.back() == '/' ? "" : "/") + "zavrik-XXXXXX.met";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        int fd = mkostemps(name.data(), 4, O_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        return name.data();
    }
    return "";
}

}  // namespace

BOOL _claimfile(LPCSTR preferred, char* buffer, int size) {
    if (!preferred || !*preferred || !buffer || size <= 0) return FALSE;
    if (!g_claimed.empty()) _releasefile(g_claimed.c_str());
    std::string path = preferred;
    int fd = lockPreferred(path);
    if (fd < 0) path = makePrivate();
    if (path.empty() || path.size() + 1 > static_cast<size_t>(size)) {
        if (fd >= 0) ::close(fd);
        if (!path.empty() && path != preferred) ::unlink(path.c_str());
        return FALSE;
    }
    g_lockFd = fd;
    g_claimed = path;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return TRUE;
}

void _releasefile(LPCSTR path) {
    if (!path || g_claimed.empty() || g_claimed != path) return;
    ::unlink(g_claimed.c_str());  // before the lock goes, so no one else's file is removed
    if (g_lockFd >= 0) ::close(g_lockFd);
    g_lockFd = -1;
    g_claimed.clear();
}
