// The record index of a text file: a pass over the whole file notes where each record starts and
// its key, chunk by chunk, so that a later reader of one key reads only the chunks that may hold it.
//
// What is kept, per file and reader (a tag the reader gives): for each chunk of the file (8 KiB on
// disk) in which a record starts, the first such record's offset and the lowest and highest key of
// the records that start there (two such entries where the keys fall within the chunk); the file's stamp (device, inode, size, modification and change
// times) and its first and last chunk's bytes. A stream over one key's chunks (tf_open_key, or
// over the chunks of any of several keys, tf_open_keys) reads them only after the file, opened
// afresh, shows the same stamp and the same edge bytes; on any difference the index is let go and
// the reader reads the whole file again, which rebuilds it.
//
// A reader's result over the chunks is the whole pass's only when each chunk's records read there
// as they read in the whole pass. That holds when every record of the file was read whole: a record
// that converted every number and whose line read ended at its line end (or at the end of the
// file) leaves the stream at the start of the next record, so each record's reading depends on its
// own characters alone, wherever the reading starts. One record read any other way (a field that
// does not convert, a line longer than the read takes) and the pass keeps no index: the reader
// then reads the whole file every time, as before.
//
// A change to the file must show in its stamp. A file system stamps a change with a clock that may
// lag the real one by a tick, or keep whole seconds only, so a change made within that time of the
// opening might leave the change time as it was: a file changed so recently is not indexed (the
// next pass over it is).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/textin.h"

namespace plat {

// The records that start in one chunk (or in one part of it): where the first of them starts,
// their lowest and highest key.
struct IndexEntry {
    int64_t first = 0;
    int64_t lo = 0, hi = 0;
};

struct RecordIndex {
    std::string path;
    int tag = 0;
    FileStamp stamp;
    int shift = 0;  // chunks of 2^shift bytes
    std::vector<IndexEntry> entries;
    std::vector<char> head, tail;  // the file's first and last chunk's bytes
};

struct IndexBuild {
    RecordIndex index;
    bool spoiled = false;
    bool split = false;  // the chunk of the last entry has two: its keys fell once
    int64_t lastKey = 0;
};

namespace {

constexpr int kDefaultShift = 13;  // 8 KiB
constexpr size_t kKept = 4;        // files indexed at once, the least recently used let go first
int g_shift = kDefaultShift;
bool g_paused = false;
std::vector<std::unique_ptr<RecordIndex>> g_kept;  // the most recently used last
TextIndexStats g_stats;

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// `n` bytes from `at`, all of them; false when the file has fewer or cannot be read.
bool readExactly(int fd, int64_t at, size_t n, char* out) {
    while (n > 0) {
        ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

size_t edgeSize(const RecordIndex& x) {
    return static_cast<size_t>(std::min<int64_t>(x.stamp.size, int64_t{1} << x.shift));
}

bool readEdges(int fd, const RecordIndex& x, std::vector<char>* head, std::vector<char>* tail) {
    size_t n = edgeSize(x);
    try {
        head->resize(n);
        tail->resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return readExactly(fd, 0, n, head->data()) && readExactly(fd, x.stamp.size - static_cast<int64_t>(n), n, tail->data());
}

// Whether a change to the file after `openedAt` is sure to change its stamp.
bool settled(const FileStamp& s, int64_t openedAt) {
    struct timespec tick {};
    int64_t margin = clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 ? 2 * nanoseconds(tick) : 20000000;
    if (s.changed % 1000000000 == 0 && s.modified % 1000000000 == 0) margin = 2000000000;  // whole seconds
    return s.changed < openedAt - margin;
}

std::vector<std::unique_ptr<RecordIndex>>::iterator findKept(const char* path, int tag) {
    return std::find_if(g_kept.begin(), g_kept.end(),
                        [&](const std::unique_ptr<RecordIndex>& x) { return x->tag == tag && x->path == path; });
}

void keep(std::unique_ptr<RecordIndex> x) {
    try {
        auto old = findKept(x->path.c_str(), x->tag);
        if (old != g_kept.end()) g_kept.erase(old);
        if (g_kept.size() == kKept) g_kept.erase(g_kept.begin());
        g_kept.push_back(std::move(x));
    } catch (const std::bad_alloc&) {  // nothing kept: the next reader reads the whole file
    }
}

// The stretches of the chunks whose keys may include one of `keys` (sorted, ascending), neighbours
// joined: each from the first record of a chunk to the first record of the next chunk that has one,
// or the end of the file.
bool stretchesFor(const RecordIndex& x, const int64_t* keys, size_t count, std::vector<Stretch>* out) {
    try {
        const size_t n = x.entries.size();
        for (size_t i = 0; i < n; ++i) {
            const IndexEntry& e = x.entries[i];
            const int64_t* k = std::lower_bound(keys, keys + count, e.lo);
            if (k == keys + count || *k > e.hi) continue;
            int64_t to = i + 1 < n ? x.entries[i + 1].first : x.stamp.size;
            if (!out->empty() && out->back().to == e.first)
                out->back().to = to;
            else
                out->push_back(Stretch{e.first, to});
        }
        if (out->empty()) out->push_back(Stretch{0, 0});  // nothing to read
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.modified = nanoseconds(st.st_mtim);
    s.changed = nanoseconds(st.st_ctim);
    return s;
}

// Keeps the index when the pass read every record whole, to the end of a file that stayed as it
// was opened and had settled by then.
void indexClose(TextFile* f) {
    std::unique_ptr<IndexBuild> b(f->index);
    f->index = nullptr;
    if (!b || b->spoiled || f->crlfLost || !f->eof || f->pos != f->len || f->heldCR) return;
    RecordIndex& x = b->index;
    struct stat st;
    if (fstat(f->fd, &st) != 0 || !(stampOf(st) == x.stamp)) return;
    if (f->bytesRead != static_cast<uint64_t>(x.stamp.size) || !settled(x.stamp, f->openedAt)) return;
    if (!readEdges(f->fd, x, &x.head, &x.tail)) return;
    x.entries.shrink_to_fit();
    keep(std::make_unique<RecordIndex>(std::move(x)));
}

void tf_set_index_chunk(size_t bytes) {
    if (bytes == 0) {
        g_shift = kDefaultShift;
        return;
    }
    g_shift = std::max(6, static_cast<int>(std::bit_width(bytes - 1)));
}

bool tf_index_held(const char* path, int tag) { return path && findKept(path, tag) != g_kept.end(); }

void tf_index_forget() { std::vector<std::unique_ptr<RecordIndex>>().swap(g_kept); }

void tf_index_pause(bool paused) { g_paused = paused; }

TextIndexStats tf_index_stats() { return g_stats; }

}  // namespace plat

int tf_index_begin(TFILE* f, int tag) {
    if (!f || f->index || !f->stretches.empty() || f->crlfLost || plat::g_paused) return 0;
    if (f->opened.size <= 0) return 0;  // nothing to index, or no regular file
    auto* b = new (std::nothrow) plat::IndexBuild;
    if (!b) return 0;
    try {
        b->index.path = f->path;
    } catch (const std::bad_alloc&) {
        delete b;
        return 0;
    }
    b->index.tag = tag;
    b->index.stamp = f->opened;
    b->index.shift = plat::g_shift;
    f->index = b;
    return 1;
}

namespace plat {
namespace {

// A record that begins an entry (the first of its chunk, or the first after its chunk's keys fell),
// or one read not whole, which gives the index up.
__attribute__((noinline)) void noteEntry(TextFile* f, IndexBuild* b, int64_t key, bool whole) {
    if (!whole) {
        b->spoiled = true;
        std::vector<IndexEntry>().swap(b->index.entries);
        return;
    }
    const int64_t at = f->recordStart;
    std::vector<IndexEntry>& e = b->index.entries;
    b->split = !e.empty() && (at >> b->index.shift) == (e.back().first >> b->index.shift);
    b->lastKey = key;
    try {
        e.push_back(IndexEntry{at, key, key});
    } catch (const std::bad_alloc&) {
        b->spoiled = true;
    }
}

}  // namespace
}  // namespace plat

// A chunk whose keys fall once (where a file sorted by key within each group of harmonic order
// begins its next group) is kept as two entries, so neither spans every key.
void tf_index_key(TFILE* f, int64_t key, int whole) {
    plat::IndexBuild* b = f ? f->index : nullptr;
    if (!b || b->spoiled) return;
    std::vector<plat::IndexEntry>& e = b->index.entries;
    if (whole && f->lineEnded && !e.empty() && (f->recordStart >> b->index.shift) == (e.back().first >> b->index.shift) &&
        (key >= b->lastKey || b->split)) {
        plat::IndexEntry& last = e.back();
        if (key < last.lo) last.lo = key;
        if (key > last.hi) last.hi = key;
        b->lastKey = key;
        return;
    }
    plat::noteEntry(f, b, key, whole && f->lineEnded);
}

TFILE* tf_open_key(LPCSTR path, int tag, int64_t key) { return tf_open_keys(path, tag, &key, 1); }

TFILE* tf_open_keys(LPCSTR path, int tag, const int64_t* keys, size_t count) {
    if (!path || (!keys && count > 0)) return nullptr;
    auto kept = plat::findKept(path, tag);
    if (kept == plat::g_kept.end()) return nullptr;
    std::vector<int64_t> sorted;
    if (!std::is_sorted(keys, keys + count)) {
        try {
            sorted.assign(keys, keys + count);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        std::sort(sorted.begin(), sorted.end());
        keys = sorted.data();
    }
    TFILE* f = tf_open(path);
    if (!f) return nullptr;
    const plat::RecordIndex& x = **kept;
    std::vector<char> head, tail;
    bool same = f->opened == x.stamp && plat::readEdges(f->fd, x, &head, &tail) && head == x.head && tail == x.tail;
    if (!same || !plat::stretchesFor(x, keys, count, &f->stretches)) {
        if (!same) {
            ++plat::g_stats.refused;
            plat::g_kept.erase(kept);
        }
        f->stretches.clear();
        tf_close(f);
        return nullptr;
    }
    std::rotate(kept, kept + 1, plat::g_kept.end());  // the most recently used last
    f->readAt = f->stretches.front().from;
    f->fileBase = f->readAt;
    ++plat::g_stats.keyedOpens;
    for (const plat::Stretch& s : f->stretches) plat::g_stats.keyedBytes += static_cast<uint64_t>(s.to - s.from);
    return f;
}
