// Tuning of the text-input stream, for tests that need small blocks to reach its boundaries.
#ifndef ZAVRIKON_TEXTINPUT_INTERNAL_H
#define ZAVRIKON_TEXTINPUT_INTERNAL_H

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

}  // namespace plat

#endif
