// The one way every program here writes an output file: whole or not at all, through links, keeping
// the replaced file's mode.
//
// The target is the path's file after its symbolic links are followed (a loop of links, or more
// than 40 of them, is refused with ELOOP). The bytes go to a short-named temporary file beside
// that target and are renamed over it once they are all written and closed, so a reader of the
// target sees the old file or the new one, never a part; the link stays a link. A replaced file
// keeps its mode; a new one gets 0666 less the umask, as any program's new file. A target that is
// a device or a pipe (and "-" where the caller takes it for standard output) is written in place.
// Any failure (a full disk, a folder that cannot be written, a name the system refuses) leaves the
// old file as it was and nothing beside it, with errno telling why.
#ifndef ZAVRIKON_OUTFILE_H
#define ZAVRIKON_OUTFILE_H

#include <cstddef>
#include <string>

namespace plat {

enum : unsigned {
    kOutStandard = 1,  // "-" is standard output
    kOutNoFollow = 2,  // a symbolic link at the path is refused, not followed (a file of our own)
};

// An output being written. Only the door's calls touch its fields.
struct OutFile {
    int fd = -1;
    int dirFd = -1;      // the target's folder, where the temporary file and the rename happen
    bool inPlace = false;
    bool standard = false;
    int error = 0;       // the first failure's errno; a failed output cannot be committed
    std::string name;    // the target's name within its folder
    std::string temp;    // the temporary file's name there; empty when written in place
};

// Opens `path` for writing as above; false with errno set (nothing then needs discarding).
bool out_open(OutFile* out, const char* path, unsigned flags = 0);
// Appends `size` bytes; false with errno set, and the output can then only be discarded.
bool out_write(OutFile* out, const void* data, size_t size);
// Puts the new bytes in place: true when the target now holds them whole. False, errno set, when
// anything failed on the way: the old file is as it was and nothing is left beside it.
bool out_commit(OutFile* out);
// Gives the output up: the old file stays, and nothing is left beside it.
void out_discard(OutFile* out);

// The whole of `size` bytes written to `path` through the calls above; false with *error (when
// given) set to the errno of the failure.
bool write_whole(const char* path, const void* data, size_t size, unsigned flags = 0, int* error = nullptr);

}  // namespace plat

#endif
