// The C runtime's text-mode input stream: line reads and the scanf patterns the readers use.
//
// The stream reads the file in large blocks into one 64-byte aligned buffer, turns "\r\n" into
// "\n" as each block arrives, and scans the numbers in place with a grammar of its own before
// std::from_chars converts them. A pattern is compiled once per stream; a record that lies whole
// in the buffer is read by the fast path over that compiled form (textin_fast.cpp), and only a
// record that meets the buffer's end goes through the general path here, which reads on character
// by character. Both run the one number grammar of io/textin.h, so they take the same characters
// to the same numbers. Where the C library leaves things loose, this stream decides:
// - A number is the longest prefix that fits its grammar ("1e," is the real 1, the stream left at
//   "e,"; "0x10" is the real 0, left at "x10"). inf, nan and hex floats are no numbers at all.
// - A failed conversion consumes nothing past the white space skipped before it, so the stream
//   stands at the first character of the field that did not convert.
// - A real that overflows a float, an integer outside 16 bits, or a number longer than the
//   buffer fails its conversion; a real too small for a float is stored as a zero of its sign.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>

#include "io/io.h"
#include "io/textin.h"

namespace plat {
namespace {

constexpr size_t kDefaultBlock = 256 * 1024;
constexpr size_t kFirstRead = 16 * 1024;  // doubles with every read up to the block size
constexpr size_t kAlign = 64;
size_t g_readSize = kDefaultBlock;
size_t g_capacity = kDefaultBlock;

// Notes that buf[at] stands for "\r\n" on disk. Without memory for it the stream can no longer
// tell where its characters stand, which only an index needs: the index is given up.
void noteCRLF(TextFile* f, size_t at) {
    if (f->crlfLost) return;
    try {
        f->crlf.push_back(static_cast<uint32_t>(at));
    } catch (const std::bad_alloc&) {
        f->crlfLost = true;
    }
}

// "\r\n" becomes "\n" in f->buf[from, end), each such line end noted in f->crlf; returns the
// new end.
size_t translate(TextFile* f, size_t from, size_t end) {
    char* buf = f->buf;
    const char* cr = static_cast<const char*>(std::memchr(buf + from, '\r', end - from));
    if (!cr) return end;
    size_t r = static_cast<size_t>(cr - buf), w = r;
    while (r < end) {
        char c = buf[r++];
        if (c == '\r' && r < end && buf[r] == '\n') {
            c = buf[r++];
            noteCRLF(f, w);
        }
        buf[w++] = c;
    }
    return w;
}

// Up to `want` more bytes of the file into `to`: the next ones, or for a stream over stretches
// the next ones of the stretch being read; 0 at the end (of the last stretch), -1 on an error.
// `*crossed` is set when a stretch ended before these bytes, which then come from the next one.
ssize_t readBytes(TextFile* f, char* to, size_t want, bool* crossed) {
    ssize_t n;
    if (f->stretches.empty()) {
        do {
            n = ::read(f->fd, to, want);
        } while (n < 0 && errno == EINTR);
    } else {
        while (f->readAt >= f->stretches[f->stretchAt].to) {
            if (f->stretchAt + 1 == f->stretches.size()) return 0;
            f->readAt = f->stretches[++f->stretchAt].from;
            *crossed = true;
        }
        int64_t left = f->stretches[f->stretchAt].to - f->readAt;
        if (static_cast<int64_t>(want) > left) want = static_cast<size_t>(left);
        do {
            n = ::pread(f->fd, to, want, static_cast<off_t>(f->readAt));
        } while (n < 0 && errno == EINTR);
        if (n > 0) f->readAt += n;
    }
    if (n > 0) f->bytesRead += static_cast<uint64_t>(n);
    return n;
}

// Brings more characters into the buffer, keeping buf[pos, len) (moved to the front). Returns
// the number of new characters ready: 0 at the end of the file, or when the buffer is full.
size_t fill(TextFile* f) {
    f->eolFrom = SIZE_MAX;  // the characters move
    if (f->pos > 0) {
        size_t keep = f->len - f->pos + (f->heldCR ? 1 : 0);
        // The bytes handed out leave buf, with the "\r\n" among them.
        size_t gone = 0;
        while (gone < f->crlf.size() && f->crlf[gone] < f->pos) ++gone;
        f->fileBase += static_cast<int64_t>(f->pos + gone);
        f->crlf.erase(f->crlf.begin(), f->crlf.begin() + static_cast<ptrdiff_t>(gone));
        for (uint32_t& at : f->crlf) at -= static_cast<uint32_t>(f->pos);
        std::memmove(f->buf, f->buf + f->pos, keep);
        f->len -= f->pos;
        f->pos = 0;
    }
    const size_t origin = f->len;  // the characters ready before this fill
    for (;;) {
        size_t start = f->len;  // the held '\r', if any, sits here
        size_t used = start + (f->heldCR ? 1 : 0);
        if (f->fdEnd || used == f->cap) {
            if (f->fdEnd && f->heldCR) {  // a '\r' at the very end stays a '\r'
                f->heldCR = false;
                ++f->len;
            }
            return f->len - origin;
        }
        size_t want = f->cap - used;
        if (want > f->nextRead) want = f->nextRead;
        if (f->nextRead < f->readSize) f->nextRead = std::min(f->readSize, f->nextRead * 2);
        bool crossed = false;
        ssize_t n = readBytes(f, f->buf + used, want, &crossed);
        if (crossed && f->heldCR) {
            // A stretch ends as the file does: its last '\r' stays one, whatever comes next.
            f->heldCR = false;
            start = ++f->len;
        }
        if (n <= 0) {  // a read error ends the input as the end of the file does
            f->fdEnd = true;
            continue;
        }
        size_t end = translate(f, start, used + static_cast<size_t>(n));
        f->heldCR = end > start && f->buf[end - 1] == '\r';
        f->len = f->heldCR ? end - 1 : end;
        if (f->len > origin) return f->len - origin;
    }
}

// The character `i` places past the current one, reading on as needed; kEnd or kTooLong.
inline int at(TextFile* f, size_t i) {
    while (f->pos + i >= f->len) {
        if (fill(f) == 0) {
            if (!f->fdEnd) return kTooLong;
            f->eof = true;
            return kEnd;
        }
    }
    return static_cast<unsigned char>(f->buf[f->pos + i]);
}

// Skips white space; false when the file ends first.
bool skipSpace(TextFile* f) {
    for (;;) {
        while (f->pos < f->len && isSpace(static_cast<unsigned char>(f->buf[f->pos]))) ++f->pos;
        if (f->pos < f->len) return true;
        if (fill(f) == 0) {
            f->eof = true;
            return false;
        }
    }
}

// Length of the longest prefix at pos that is [+-]? digits, or 0; *tooLong when it met the
enum class Conv { Ok, Fail, End };

// The general path's source of characters: reads on as far as the scanner looks.
struct ReadingOn {
    TextFile* f;
    int operator()(size_t i) const { return at(f, i); }
};

Conv convertReal(TextFile* f, float* out) {
    if (!skipSpace(f)) return Conv::End;
    RealScan r = scanReal(ReadingOn{f});
    if (r.length == 0 || r.stop == kTooLong) return Conv::Fail;
    float v = 0.0f;
    if (!realFromText(f->buf + f->pos, f->buf + f->pos + r.length, r.tiny(), &v)) return Conv::Fail;
    if (out) *out = v;
    f->pos += r.length;
    return Conv::Ok;
}

Conv convertInteger(TextFile* f, int16_t* out) {
    if (!skipSpace(f)) return Conv::End;
    IntegerScan r = scanInteger(ReadingOn{f});
    if (r.length == 0 || r.stop == kTooLong || r.value < -32768 || r.value > 32767) return Conv::Fail;
    if (out) *out = static_cast<int16_t>(r.value);
    f->pos += r.length;
    return Conv::Ok;
}

// Where the general path puts the numbers it stores: the caller's pointers (tf_scanf, when the
// pattern has no compiled form) or a record.
struct Sink {
    va_list* ap = nullptr;
    TFRECORD* rec = nullptr;

    float* real() {
        if (ap) return va_arg(*ap, float*);
        if (rec->count >= TF_MAXCONV) return nullptr;
        rec->kind[rec->count] = 'f';
        rec->text[rec->count] = nullptr;
        return &rec->real[rec->count];
    }
    int16_t* integer() {
        if (ap) return va_arg(*ap, int16_t*);
        if (rec->count >= TF_MAXCONV) return nullptr;
        rec->kind[rec->count] = 'd';
        return &rec->integer[rec->count];
    }
    void stored() {
        if (rec && rec->count < TF_MAXCONV) ++rec->count;
    }
};

// The general path: reads on as far as the pattern needs, one character at a time.
int scanGeneral(TextFile* f, const char* pattern, Sink& sink) {
    int stored = 0;
    bool converted = false;  // a conversion completed, stored or not
    bool ended = false;      // the input ended where the pattern wanted more
    for (const char* p = pattern; *p && !ended;) {
        unsigned char pc = static_cast<unsigned char>(*p);
        if (isSpace(pc)) {
            while (isSpace(static_cast<unsigned char>(*p))) ++p;
            skipSpace(f);  // the end here fails nothing by itself
            continue;
        }
        if (pc != '%' || p[1] == '%') {
            int c = at(f, 0);
            if (c == kEnd) {
                ended = true;
                break;
            }
            if (c != (pc == '%' ? '%' : pc)) break;
            ++f->pos;
            p += pc == '%' ? 2 : 1;
            continue;
        }
        ++p;
        bool suppress = *p == '*';
        if (suppress) ++p;
        Conv r;
        switch (*p) {
            case 'f':
            case 'e':
            case 'g':
                r = convertReal(f, suppress ? nullptr : sink.real());
                break;
            case 'd':
            case 'i':
                r = convertInteger(f, suppress ? nullptr : sink.integer());
                break;
            default:  // a conversion this stream does not know ends the pattern
                r = Conv::Fail;
                break;
        }
        if (r == Conv::End) {
            ended = true;
            break;
        }
        if (r == Conv::Fail) break;
        converted = true;
        if (!suppress) {
            ++stored;
            sink.stored();
        }
        ++p;
    }
    return ended && !converted ? EOF : stored;
}

// The compiled form of a pattern, read as the general path reads it.
void compile(const char* pattern, Program* prog) {
    prog->count = 0;
    prog->usable = false;
    prog->commaSeparated = false;  // a pattern given up on half-way has no fast path either
    int stored = 0;
    auto add = [prog](Op op, bool store, char literal) {
        if (prog->count == kMaxSteps) return false;
        prog->steps[prog->count++] = Step{op, store, literal};
        return true;
    };
    for (const char* p = pattern; *p;) {
        unsigned char pc = static_cast<unsigned char>(*p);
        if (isSpace(pc)) {
            while (isSpace(static_cast<unsigned char>(*p))) ++p;
            if (!add(Op::Space, false, 0)) return;
            continue;
        }
        if (pc != '%' || p[1] == '%') {
            if (!add(Op::Literal, false, static_cast<char>(pc))) return;
            p += pc == '%' ? 2 : 1;
            continue;
        }
        ++p;
        bool store = *p != '*';
        if (!store) ++p;
        Op op = Op::Unknown;
        if (*p == 'f' || *p == 'e' || *p == 'g') op = Op::Real;
        if (*p == 'd' || *p == 'i') op = Op::Integer;
        if (op == Op::Unknown) {  // it ends the pattern there
            if (!add(op, false, 0)) return;
            break;
        }
        if (store && ++stored > TF_MAXCONV) return;
        if (!add(op, store, 0)) return;
        ++p;
    }
    prog->commaSeparated = prog->count % 2 == 1;
    prog->conversions = 0;
    prog->realMask = prog->droppedMask = 0;
    for (int k = 0, kept = 0; k < prog->count; ++k) {
        const Step& step = prog->steps[k];
        bool want = k % 2 == 0 ? step.op == Op::Real || step.op == Op::Integer
                               : step.op == Op::Literal && step.literal == ',';
        if (!want) prog->commaSeparated = false;
        if (k % 2 == 0) {
            if (step.op == Op::Real) prog->realMask |= 1u << prog->conversions;
            if (!step.store) prog->droppedMask |= 1u << prog->conversions;
            prog->slot[prog->conversions++] = static_cast<int8_t>(step.store ? kept++ : -1);
        }
        prog->kept = kept;
    }
    if (prog->commaSeparated) prepareWindow(prog);
    prog->usable = true;
}

// The stream's compiled form of `pattern`, made once and kept while the stream reads with it;
// null when the pattern has no compiled form.
}  // namespace

bool realFromText(const char* s, const char* e, bool tiny, float* out) {
    if (shortRealValue(s, e, out)) return true;
    bool negative = *s == '-';
    if (*s == '+') ++s;
    float v = 0.0f;
    auto r = std::from_chars(s, e, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (!tiny) return false;  // beyond the largest float
        v = negative ? -0.0f : 0.0f;
    } else if (r.ec != std::errc() || r.ptr != e) {
        return false;
    }
    *out = v;
    return true;
}

const Program* programFor(TextFile* f, const char* pattern, bool constant) {
    if (f->pattern != pattern || (!constant && std::strcmp(f->patternText, pattern) != 0)) {
        compile(pattern, &f->program);
        size_t n = std::strlen(pattern);
        if (n < kMaxPatternText) {
            std::memcpy(f->patternText, pattern, n + 1);
            f->pattern = pattern;
        } else {
            f->patternText[0] = '\0';
            f->pattern = nullptr;  // too long to check: compiled afresh each time
        }
    }
    return f->program.usable ? &f->program : nullptr;
}

int scanRecord(TextFile* f, const char* pattern, const Program* prog, TFRECORD* rec) {
    rec->count = 0;
    if (prog) {
        int n = scanFast(f, *prog, rec);
        if (n != kMore) return n;
        rec->count = 0;
    }
    Sink sink;
    sink.rec = rec;
    return scanGeneral(f, pattern, sink);
}

void tf_set_block_size(size_t readSize, size_t capacity) {
    g_readSize = readSize ? readSize : kDefaultBlock;
    g_capacity = capacity ? capacity : kDefaultBlock;
}

}  // namespace plat

TFILE* tf_open(LPCSTR path) {
    int fd = plat::io_open(path, O_RDONLY, 0);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        plat::io_close(fd);
        errno = EISDIR;
        return nullptr;
    }
    TextFile* f = new (std::nothrow) TextFile;
    size_t cap = (plat::g_capacity + plat::kAlign - 1) / plat::kAlign * plat::kAlign;
    char* buf = static_cast<char*>(::operator new(cap, std::align_val_t(plat::kAlign), std::nothrow));
    bool named = false;  // the path is kept for the record index
    if (f && buf) {
        try {
            f->path = path;
            named = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!named) {
        delete f;
        ::operator delete(buf, std::align_val_t(plat::kAlign), std::nothrow);
        plat::io_close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    f->opened = plat::stampOf(st);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    f->openedAt = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    f->fd = fd;
    f->buf = buf;
    f->cap = cap;
    f->readSize = plat::g_readSize;
    f->nextRead = std::min(plat::g_readSize, plat::kFirstRead);
    return f;
}

int tf_close(TFILE* f) {
    if (!f) return EOF;
    plat::indexClose(f);
    int rc = plat::io_close(f->fd) == 0 ? 0 : EOF;
    ::operator delete(f->buf, std::align_val_t(plat::kAlign));
    delete f;
    return rc;
}

namespace {

// A line read of at most `size` - 1 characters, copied to `buffer` when there is one; the
// number of characters read, or -1 when fgets would return null.
long readLine(TextFile* f, char* buffer, int size) {
    size_t room = static_cast<size_t>(size) - 1, n = 0;
    if (f->eolFrom == f->pos && f->eol - f->pos < room) {  // the record read found the line end
        size_t take = f->eol - f->pos + 1;
        if (buffer) std::memcpy(buffer, f->buf + f->pos, take);
        f->pos += take;
        f->lineEnded = true;
        return static_cast<long>(take);
    }
    f->lineEnded = false;
    while (n < room) {
        if (f->pos == f->len && plat::fill(f) == 0) {
            f->eof = true;
            f->lineEnded = true;  // the end of the file ends a line as well
            break;
        }
        size_t avail = f->len - f->pos;
        if (avail > room - n) avail = room - n;
        const char* src = f->buf + f->pos;
        const char* nl = static_cast<const char*>(std::memchr(src, '\n', avail));
        size_t take = nl ? static_cast<size_t>(nl - src) + 1 : avail;
        if (buffer) std::memcpy(buffer + n, src, take);
        n += take;
        f->pos += take;
        if (nl) {
            f->lineEnded = true;
            break;
        }
    }
    if (n == 0 && room > 0) return -1;
    return static_cast<long>(n);
}

}  // namespace

char* tf_gets(char* buffer, int size, TFILE* f) {
    if (!f || !buffer || size <= 0) return nullptr;
    long n = readLine(f, buffer, size);
    if (n < 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int tf_skipline(TFILE* f, int size) {
    if (!f || size <= 0) return 0;
    if (f->eolFrom == f->pos && f->eol - f->pos < static_cast<size_t>(size) - 1) {  // as readLine
        f->pos = f->eol + 1;
        f->lineEnded = true;
        return 1;
    }
    return readLine(f, nullptr, size) >= 0 ? 1 : 0;
}

int tf_scanf(TFILE* f, LPCSTR pattern, ...) {
    if (!f || !pattern) return EOF;
    va_list ap;
    va_start(ap, pattern);
    int result;
    if (const plat::Program* prog = plat::programFor(f, pattern, false)) {
        TFRECORD rec;
        result = plat::scanRecord(f, pattern, prog, &rec);
        for (int k = 0; k < rec.count; ++k) {
            if (rec.kind[k] == 'f') {
                float* out = va_arg(ap, float*);
                if (out) *out = tf_recreal(&rec, k);
            } else {
                int16_t* out = va_arg(ap, int16_t*);
                if (out) *out = rec.integer[k];
            }
        }
    } else {
        plat::Sink sink;
        sink.ap = &ap;
        result = plat::scanGeneral(f, pattern, sink);
    }
    va_end(ap);
    return result;
}

int tf_eof(TFILE* f) { return f && f->eof ? 1 : 0; }
