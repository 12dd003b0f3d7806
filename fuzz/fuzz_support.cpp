// What the fuzz targets share: a scratch directory of their own for the files an input becomes.
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz {

const std::string& scratch() {
    // A static local is initialised once, so later calls return the same directory, and the
    // reference stays good until the statics are destroyed.
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zavrikon-fuzz-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy of the
        // template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        require(mkdtemp(buf.data()) != nullptr, "cannot make a scratch directory");
        std::string made = buf.data();
        // The exit handler captures nothing, so the path has to be static. Being constructed
        // before atexit registers the handler, it is destroyed only after the handler has run.
        static std::string removeAtExit = made;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return made;
    }();
    return dir;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0, "cannot write an input file");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from what was done; a size of 0
    // leaves an empty file.
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        require(n > 0, "cannot write an input file");
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

int open_fds() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory stream's own
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
