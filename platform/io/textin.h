// The text-input stream's insides, shared by the stream (textin.cpp) and its fast path
// (textin_fast.cpp): the stream's state, a compiled pattern, and the number grammar, stated once.
#ifndef ZAVRIKON_IO_TEXTIN_H
#define ZAVRIKON_IO_TEXTIN_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "win16.h"

namespace plat {

// A pattern compiled: one step per conversion, literal or run of white space. A pattern with
// more steps or stored conversions than fit is read by the general path alone.
enum class Op : uint8_t { Space, Literal, Real, Integer, Unknown };
struct Step {
    Op op;
    bool store;
    char literal;
};
constexpr int kMaxSteps = 32;
constexpr size_t kMaxPatternText = 64;
struct Program {
    Step steps[kMaxSteps];
    int count = 0;
    bool usable = false;
    // Conversions separated by single commas and nothing else, as every reader's pattern is:
    // the k-th is steps[2k], and slot[k] is where it is kept (-1: read and dropped).
    bool commaSeparated = false;
    int conversions = 0;
    int kept = 0;
    int8_t slot[kMaxSteps] = {};
    // Bit k: the k-th conversion is a real; the k-th is read and dropped (16 conversions at most
    // in a comma-separated pattern).
    uint32_t realMask = 0, droppedMask = 0;
    // The window's reading made for this pattern, one for each way of making its masks
    // (prepareWindow sets them).
    int (*windowNarrow)(TextFile*, const Program&, TFRECORD*) = nullptr;
    int (*windowWide)(TextFile*, const Program&, TFRECORD*) = nullptr;
};

// The record index a whole pass builds (io/textindex.cpp), and a stretch of the file that a
// stream over part of it reads ([from, to) in bytes on disk).
struct IndexBuild;
struct Stretch {
    int64_t from = 0, to = 0;
};
// What tells one file from another, and a file from itself changed: its device and inode, its
// size, and its modification and change times (nanoseconds since the epoch).
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified = 0, changed = 0;
    bool operator==(const FileStamp&) const = default;
};

}  // namespace plat

struct TextFile {
    int fd = -1;
    char* buf = nullptr;
    size_t cap = 0;       // bytes in buf
    size_t readSize = 0;  // most bytes asked of one read(2)
    size_t nextRead = 0;  // bytes asked of the next read(2): small first, for readers that stop early
    size_t pos = 0;       // next character to hand out
    size_t len = 0;       // end of the characters ready (translated)
    bool heldCR = false;  // buf[len] is a '\r' whose follower has not been read yet
    bool fdEnd = false;   // read(2) has reported the end (or an error)
    bool eof = false;     // a read of the caller's has met the end of the file
    size_t eolFrom = SIZE_MAX;  // buf[eol] is the first line end at or after buf[eolFrom]
    size_t eol = 0;
    const char* pattern = nullptr;  // the pattern `program` was compiled from, and its text
    char patternText[plat::kMaxPatternText] = {};
    plat::Program program;

    // Where the characters stand on disk: buf[0] came from byte `fileBase`, and each entry of
    // `crlf` is the place in buf of a '\n' that stood for "\r\n" there (increasing), so the
    // file offset of buf[i] is fileBase + i + the entries below i.
    std::string path;
    plat::FileStamp opened;  // the file as it was opened, and when (CLOCK_REALTIME, ns)
    int64_t openedAt = 0;
    int64_t fileBase = 0;
    std::vector<uint32_t> crlf;
    bool crlfLost = false;   // an entry could not be noted: file offsets are unknown
    uint64_t bytesRead = 0;  // from the file, by read(2) or pread(2)
    // A stream over some stretches of the file only (tf_open_key), read in turn as though they
    // were one text; empty for a stream over the whole file.
    std::vector<plat::Stretch> stretches;
    size_t stretchAt = 0;    // the stretch being read
    int64_t readAt = 0;      // its next byte
    // The index this pass over the whole file builds (tf_index_begin), the file offset where the
    // last tf_scanrec began, and whether the last line read ended at its line end (or at the
    // end of the file) rather than at its size.
    plat::IndexBuild* index = nullptr;
    int64_t recordStart = 0;
    bool lineEnded = false;
};

namespace plat {

// ---- Characters

// What %f and %d skip before a number, line ends included.
inline bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// The white space a record's fields are padded with, within a line: what the fast path skips.
inline bool isBlank(int c) { return c == ' ' || c == '\t'; }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Codes a source of characters gives in place of one (all negative).
constexpr int kEnd = -1;      // no more characters in the file
constexpr int kTooLong = -2;  // a token does not fit the buffer
constexpr int kMore = -3;     // past the characters at hand, which the caller may fetch and retry

// ---- The number grammar
//
//   integer  [+-]? digits
//   real     [+-]? (digits [. digits] | . digits) ([eE] [+-]? digits)?
//
// A number is the longest prefix of the characters that fits it ("1e," is the real 1, "0x10" the
// real 0). Both scanners take `at(i)`, the character i places past the number's first or one of
// the codes above, so the general path (reading on as it goes), the fast path's bounded reading
// (over the buffer) and the checks of a field already cut out all run this one statement of the
// grammar. The fast path's window checks the same grammar on masks of a whole record; the
// equivalence test holds it to these scanners exhaustively on short strings.

struct IntegerScan {
    size_t length = 0;  // of the integer; 0 when none stands there
    int32_t value = 0;  // its value, clamped beyond 16 bits (so it never overflows)
    int stop = 0;       // the character, or code, that ended it
};

template <class At>
inline IntegerScan scanInteger(At&& at) {
    IntegerScan r;
    size_t i = 0;
    int c = at(0);
    bool negative = c == '-';
    if (c == '+' || c == '-') c = at(++i);
    size_t digits = 0;
    int32_t v = 0;
    for (; isDigit(c); c = at(++i), ++digits)
        if (v < 100000) v = v * 10 + (c - '0');
    r.stop = c;
    r.length = digits ? i : 0;
    r.value = negative ? -v : v;
    return r;
}

struct RealScan {
    size_t length = 0;  // of the real; 0 when none stands there
    int stop = 0;       // the character, or code, that ended it
    // The power of ten of its first significant digit (one below the first digit for a zero):
    // below 0 the value is below 1 in magnitude, which tells an underflow from an overflow when
    // the conversion is out of range; below 38 no float overflow is possible.
    long long magnitude = 0;
    bool tiny() const { return magnitude < 0; }
    bool safe() const { return magnitude < 38; }
};

template <class At>
inline RealScan scanReal(At&& at) {
    RealScan r;
    size_t i = 0;
    int c = at(0);
    if (c == '+' || c == '-') c = at(++i);
    constexpr long long kClamp = 1000000000000LL;  // far beyond any float, far from overflow
    long long intDigits = 0, sigIntDigits = 0, fracDigits = 0, fracZeros = 0;
    for (; isDigit(c); c = at(++i)) {
        ++intDigits;
        if (sigIntDigits || c != '0') ++sigIntDigits;
    }
    if (c == '.') {
        for (c = at(++i); isDigit(c); c = at(++i)) {
            if (fracZeros == fracDigits && c == '0') ++fracZeros;
            ++fracDigits;
        }
    }
    if (intDigits == 0 && fracDigits == 0) {
        r.stop = c;
        return r;
    }
    long long exp10 = 0;
    if (c == 'e' || c == 'E') {
        size_t j = i + 1;
        int d = at(j);
        bool negative = d == '-';
        if (d == '+' || d == '-') d = at(++j);
        if (isDigit(d)) {
            for (; isDigit(d); d = at(++j))
                if (exp10 < kClamp) exp10 = exp10 * 10 + (d - '0');
            if (negative) exp10 = -exp10;
            i = j;
        }  // else "1e" and "1e+": the exponent is not part of the number
        c = d;
    }
    r.stop = c;
    r.length = i;
    r.magnitude = sigIntDigits ? exp10 + sigIntDigits - 1 : exp10 - fracZeros - 1;
    return r;
}

// A source over [p, e) for the scanners: kMore past e.
struct Bounded {
    const char* p;
    const char* e;
    int operator()(size_t i) const {
        return p + i < e ? static_cast<unsigned char>(p[i]) : kMore;
    }
};

// ---- Conversions of a number that fits the grammar, [s, e)

// The float of a real of few digits that fits the grammar, [s, e), without the general
// conversion: a mantissa of at most 7 digits and a power of ten of at most 10 are exact in a
// float, so one multiplication or division rounds the value correctly. False for other reals.
inline bool shortRealValue(const char* s, const char* e, float* out) {
#if FLT_EVAL_METHOD == 0
    static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    uint32_t m = 0;
    int digits = 0, scale = 0;
    for (; s < e && isDigit(static_cast<unsigned char>(*s)); ++s) {
        if (m == 0 && *s == '0') continue;
        if (++digits > 7) return false;
        m = m * 10 + static_cast<uint32_t>(*s - '0');
    }
    if (s < e && *s == '.') {
        for (++s; s < e && isDigit(static_cast<unsigned char>(*s)); ++s, --scale) {
            if (m == 0 && *s == '0') continue;
            if (++digits > 7) return false;
            m = m * 10 + static_cast<uint32_t>(*s - '0');
        }
    }
    if (s < e && (*s == 'e' || *s == 'E')) {
        ++s;
        bool negativeExp = s < e && *s == '-';
        if (s < e && (*s == '+' || *s == '-')) ++s;
        int x = 0;
        for (; s < e && isDigit(static_cast<unsigned char>(*s)); ++s)
            if (x < 1000) x = x * 10 + (*s - '0');
        scale += negativeExp ? -x : x;
    }
    if (s != e) return false;
    // Trailing zeros of a fraction go: the same value, and an order "5.0" or an angle "-161.00"
    // then needs no division.
    while (scale < 0 && m != 0 && m % 10 == 0) {
        m /= 10;
        ++scale;
    }
    float v;
    if (m == 0)
        v = 0.0f;
    else if (scale >= 0 && scale <= 10)
        v = static_cast<float>(m) * kPow10[scale];
    else if (scale < 0 && scale >= -10)
        v = static_cast<float>(m) / kPow10[-scale];
    else
        return false;
    *out = negative ? -v : v;
    return true;
#else
    (void)s;
    (void)e;
    (void)out;
    return false;
#endif
}

// The float of a real: false when it lies beyond the largest float. A real too small for a float
// is a zero of its sign; `tiny` says it is below 1 in magnitude (RealScan::tiny).
bool realFromText(const char* s, const char* e, bool tiny, float* out);

// ---- The stream's two paths

// The stream's compiled form of `pattern`, made once and kept while the stream reads with it;
// null when the pattern has no compiled form. A `constant` pattern (tf_scanrec's) is known again
// by its address alone.
const Program* programFor(TextFile* f, const char* pattern, bool constant);

// One record into `rec`: by the fast path when `prog` is given and the record lies in the buffer,
// else by the general path (textin.cpp); tf_scanf's result.
int scanRecord(TextFile* f, const char* pattern, const Program* prog, TFRECORD* rec);

// The file offset of buf[i] (i <= len): see TextFile::crlf.
inline int64_t fileOffset(const TextFile* f, size_t i) {
    int64_t at = f->fileBase + static_cast<int64_t>(i);
    if (!f->crlf.empty()) {
        size_t lo = 0, hi = f->crlf.size();  // the entries below i
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (f->crlf[mid] < i) lo = mid + 1;
            else hi = mid;
        }
        at += static_cast<int64_t>(lo);
    }
    return at;
}

// The record index (io/textindex.cpp): the stamp of an open file; tf_close keeps what a pass
// over the whole file built, or lets it go.
FileStamp stampOf(const struct stat& st);
void indexClose(TextFile* f);

// Chooses the window's reading for a compiled pattern of conversions separated by commas.
void prepareWindow(Program* prog);

// The fast path (textin_fast.cpp): one record of a usable program read from the characters in
// the buffer, as the general path would read it; kMore (nothing consumed) when it would need
// characters past them.
int scanFast(TextFile* f, const Program& prog, TFRECORD* rec);

}  // namespace plat

#endif
