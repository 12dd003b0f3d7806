// Binary file output and the C runtime's directory services, over the platform's file choke point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/io.h"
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

HFILE _lcreat(LPCSTR path, int /*attribute: read-only, hidden and system have no meaning here*/) {
    int fd = plat::io_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd < 0 ? HFILE_ERROR : fd;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    if (file < 0 || (count > 0 && !buffer)) return static_cast<UINT>(HFILE_ERROR);
    if (count == 0) return 0;
    return plat::io_write(file, buffer, count) ? count : static_cast<UINT>(HFILE_ERROR);
}

HFILE _lclose(HFILE file) {
    if (file < 0) return HFILE_ERROR;
    return plat::io_close(file) == 0 ? 0 : HFILE_ERROR;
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
