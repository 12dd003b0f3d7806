// The platform's one way to the file system: every open, read, write and close goes through here,
// so a test build can make the Nth of them fail.
#ifndef ZAVRIKON_FILEIO_INTERNAL_H
#define ZAVRIKON_FILEIO_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// open(2) that retries on EINTR; -1 with errno set on failure.
int io_open(const char* path, int flags, int mode);
// Writes all `size` bytes, looping over partial writes; false with errno set on failure.
bool io_write(int fd, const void* data, size_t size);
// Reads the whole of a regular file of at most `limit` bytes; false when it cannot or it is larger.
bool io_read_file(int fd, size_t limit, std::vector<uint8_t>* out);
// close(2); -1 when the data could not be written out.
int io_close(int fd);

#ifdef ZV_IO_FAULTS
// Test builds only: the nth call from now (1 = the next) of io_open or io_write fails with
// `err`; 0 turns the fault off.
void io_fail_open(int nth, int err);
void io_fail_write(int nth, int err);
// Whether a fault set by either call has happened since, and the path of the open it refused
// (empty for a write), so a test can tell which file a failure hit.
bool io_fault_fired();
const std::string& io_fault_path();
#endif

}  // namespace plat

#endif
