// What the fuzz targets share: a scratch directory of their own for the files an input becomes.
#ifndef ZAVRIKON_FUZZ_SUPPORT_H
#define ZAVRIKON_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The process's private directory, made on first use and removed when the process exits.
const std::string& scratch();

// Replaces the file at `path` with the `size` bytes at `data`. A failure here is the harness's,
// not the program's, so it aborts.
void write_file(const std::string& path, const uint8_t* data, size_t size);

// Number of open file descriptors of this process.
int open_fds();

// A check of the harness's own: a false `ok` prints `what` and aborts, which the fuzzer reports
// as a crash with this input.
void require(bool ok, const char* what);

}  // namespace fuzz

#endif
