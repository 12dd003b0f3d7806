// The platform's one way to the file system: every open, read, write and close goes through here,
// so a test build can make the Nth of them fail.
#ifndef ZAVRIKON_IO_H
#define ZAVRIKON_IO_H
#ifdef ZV_DOORS_ONLY
#error "io/io.h is inside the platform layer: the program and the screen see only its top folder"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// open(2) that retries on EINTR; -1 with errno set on failure.
int io_open(const char* path, int flags, int mode);
// openat(2) in the folder `dirFd`, as io_open, and failed by the same test hook.
int io_openat(int dirFd, const char* name, int flags, int mode);
// Writes all `size` bytes, looping over partial writes; false with errno set on failure.
bool io_write(int fd, const void* data, size_t size);
// Reads the whole of a regular file of at most `limit` bytes; false when it cannot or it is larger.
bool io_read_file(int fd, size_t limit, std::vector<uint8_t>* out);
// close(2); -1 when the data could not be written out.
int io_close(int fd);

}  // namespace plat

// The test build's fault hooks over these calls: a door of their own, so a tool's test build can
// set them too.
#include "faults.h"

// ---- Tuning of the text-input stream, for tests that need small blocks to reach its boundaries.

#include <cstddef>

namespace plat {

// Streams opened from now on read at most `readSize` bytes per block into a buffer of `capacity`
// bytes (rounded up to 64). A number must fit the buffer whole, so `capacity` bounds the longest
// number that can be converted. Zero for either restores the default (256 KiB for both).
void tf_set_block_size(size_t readSize, size_t capacity);

// Records are classified 32 characters at a time where the processor can (the default), else
// 16 at a time; false asks for 16 everywhere, so tests reach both. Returns whether the asked
// width is the one in use.
bool tf_use_wide_window(bool wide);

// ---- The record index (io/textindex.cpp), for tests and the benchmark.

// Indexes built from now on have chunks of `bytes` (rounded up to a power of two, at least 64);
// zero restores the default (8 KiB).
void tf_set_index_chunk(size_t bytes);
// Whether an index of the file is kept under `tag`.
bool tf_index_held(const char* path, int tag);
// Lets every kept index go: the next reader of each file reads it whole.
void tf_index_forget();
// While paused, no pass builds an index, so every reader reads the whole file as it would with
// none: the reference the index's results are held to.
void tf_index_pause(bool paused);
// Since the program started: streams opened over a key's chunks, the bytes of those chunks, and
// indexes let go because their file had changed.
struct TextIndexStats {
    uint64_t keyedOpens = 0, keyedBytes = 0, refused = 0;
};
TextIndexStats tf_index_stats();

}  // namespace plat

#endif
