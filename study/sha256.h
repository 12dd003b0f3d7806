// SHA-256 (FIPS 180-4) of a file or of bytes in memory, as lower-case hex: the report names each
// input by it, so a reviewer can tell that the page speaks of the file they hold.
#ifndef ZAVRIKON_STUDY_SHA256_H
#define ZAVRIKON_STUDY_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace study {

class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t size);
    // The digest of everything added, as 64 hex digits; the object is spent after it.
    std::string hex();

private:
    void block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t used_ = 0;
    uint64_t total_ = 0;
};

std::string sha256_hex(const std::string& bytes);
// The digest of the file at `path` and its size in bytes; false with the reason where it cannot be
// read through.
bool sha256_file(const std::string& path, std::string* hex, uint64_t* size, std::string* why);

}  // namespace study

#endif
