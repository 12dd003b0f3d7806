// The C runtime's text-mode input stream: line reads and the scanf patterns the readers use.
//
// The stream reads the file in large blocks into one 64-byte aligned buffer, turns "\r\n" into
// "\n" as each block arrives, and scans the numbers in place with a grammar of its own before
// std::from_chars converts them. Where the C library leaves things loose, this stream decides:
// - A number is the longest prefix that fits its grammar ("1e," is the real 1, the stream left at
//   "e,"; "0x10" is the real 0, left at "x10"). inf, nan and hex floats are no numbers at all.
// - A failed conversion consumes nothing past the white space skipped before it, so the stream
//   stands at the first character of the field that did not convert.
// - A real that overflows a float, an integer outside 16 bits, or a number longer than the
//   buffer fails its conversion; a real too small for a float is stored as a zero of its sign.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>

#include "fileio_internal.h"
#include "textinput_internal.h"
#include "win16.h"

struct TextFile {
    int fd = -1;
    char* buf = nullptr;
    size_t cap = 0;       // bytes in buf
    size_t readSize = 0;  // most bytes asked of one read(2)
    size_t pos = 0;       // next character to hand out
    size_t len = 0;       // end of the characters ready (translated)
    bool heldCR = false;  // buf[len] is a '\r' whose follower has not been read yet
    bool fdEnd = false;   // read(2) has reported the end (or an error)
    bool eof = false;     // a read of the caller's has met the end of the file
};

namespace plat {
namespace {

constexpr size_t kDefaultBlock = 256 * 1024;
constexpr size_t kAlign = 64;
size_t g_readSize = kDefaultBlock;
size_t g_capacity = kDefaultBlock;

constexpr int kEnd = -1;      // no more characters in the file
constexpr int kTooLong = -2;  // a token does not fit the buffer

inline bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// "\r\n" becomes "\n" in buf[from, end); returns the new end.
size_t translate(char* buf, size_t from, size_t end) {
    const char* cr = static_cast<const char*>(std::memchr(buf + from, '\r', end - from));
    if (!cr) return end;
    size_t r = static_cast<size_t>(cr - buf), w = r;
    while (r < end) {
        char c = buf[r++];
        if (c == '\r' && r < end && buf[r] == '\n') c = buf[r++];
        buf[w++] = c;
    }
    return w;
}

// Brings more characters into the buffer, keeping buf[pos, len) (moved to the front). Returns
// the number of new characters ready: 0 at the end of the file, or when the buffer is full.
size_t fill(TextFile* f) {
    if (f->pos > 0) {
        size_t keep = f->len - f->pos + (f->heldCR ? 1 : 0);
        std::memmove(f->buf, f->buf + f->pos, keep);
        f->len -= f->pos;
        f->pos = 0;
    }
    for (;;) {
        size_t start = f->len;  // the held '\r', if any, sits here
        size_t used = start + (f->heldCR ? 1 : 0);
        if (f->fdEnd || used == f->cap) {
            if (f->fdEnd && f->heldCR) {  // a '\r' at the very end stays a '\r'
                f->heldCR = false;
                return ++f->len - start;
            }
            return 0;
        }
        size_t want = f->cap - used;
        if (want > f->readSize) want = f->readSize;
        ssize_t n;
        do {
            n = ::read(f->fd, f->buf + used, want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {  // a read error ends the input as the end of the file does
            f->fdEnd = true;
            continue;
        }
        size_t end = translate(f->buf, start, used + static_cast<size_t>(n));
        f->heldCR = end > start && f->buf[end - 1] == '\r';
        f->len = f->heldCR ? end - 1 : end;
        if (f->len > start) return f->len - start;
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
// buffer's end.
size_t scanInteger(TextFile* f, bool* tooLong) {
    size_t i = 0;
    int c = at(f, 0);
    if (c == '+' || c == '-') c = at(f, ++i);
    size_t digits = 0;
    while (isDigit(c)) {
        ++digits;
        c = at(f, ++i);
    }
    *tooLong = c == kTooLong;
    return digits ? i : 0;
}

// Length of the longest prefix at pos that is [+-]? (digits [. digits] | . digits)
// ([eE] [+-]? digits)?, or 0. *tiny tells whether the value is below 1 in magnitude, which is
// all it takes to tell an underflow from an overflow when the conversion is out of range.
size_t scanReal(TextFile* f, bool* tooLong, bool* tiny) {
    size_t i = 0;
    int c = at(f, 0);
    if (c == '+' || c == '-') c = at(f, ++i);
    constexpr long long kClamp = 1000000000000LL;  // far beyond any float, far from overflow
    long long intDigits = 0, sigIntDigits = 0, fracDigits = 0, fracZeros = 0;
    while (isDigit(c)) {
        ++intDigits;
        if (sigIntDigits || c != '0') ++sigIntDigits;
        c = at(f, ++i);
    }
    if (c == '.') {
        c = at(f, ++i);
        while (isDigit(c)) {
            if (fracZeros == fracDigits && c == '0') ++fracZeros;
            ++fracDigits;
            c = at(f, ++i);
        }
    }
    if (intDigits == 0 && fracDigits == 0) {
        *tooLong = c == kTooLong;
        return 0;
    }
    size_t mantissaEnd = i;
    long long exp10 = 0;
    if (c == 'e' || c == 'E') {
        size_t j = i + 1;
        int d = at(f, j);
        bool negative = false;
        if (d == '+' || d == '-') {
            negative = d == '-';
            d = at(f, ++j);
        }
        if (isDigit(d)) {
            while (isDigit(d)) {
                if (exp10 < kClamp) exp10 = exp10 * 10 + (d - '0');
                d = at(f, ++j);
            }
            if (negative) exp10 = -exp10;
            i = j;
        } else {
            i = mantissaEnd;  // "1e" and "1e+": the exponent is not part of the number
        }
        c = d;
    }
    *tooLong = c == kTooLong;
    long long magnitude = sigIntDigits ? exp10 + sigIntDigits - 1 : exp10 - fracZeros - 1;
    *tiny = magnitude < 0;
    return i;
}

enum class Conv { Ok, Fail, End };

Conv convertReal(TextFile* f, float* out) {
    if (!skipSpace(f)) return Conv::End;
    bool tooLong = false, tiny = false;
    size_t n = scanReal(f, &tooLong, &tiny);
    if (n == 0 || tooLong) return Conv::Fail;
    const char* s = f->buf + f->pos;
    const char* e = s + n;
    bool negative = *s == '-';
    if (*s == '+') ++s;
    float v = 0.0f;
    auto r = std::from_chars(s, e, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (!tiny) return Conv::Fail;  // beyond the largest float
        v = negative ? -0.0f : 0.0f;
    } else if (r.ec != std::errc() || r.ptr != e) {
        return Conv::Fail;
    }
    if (out) *out = v;
    f->pos += n;
    return Conv::Ok;
}

Conv convertInteger(TextFile* f, int16_t* out) {
    if (!skipSpace(f)) return Conv::End;
    bool tooLong = false;
    size_t n = scanInteger(f, &tooLong);
    if (n == 0 || tooLong) return Conv::Fail;
    const char* s = f->buf + f->pos;
    const char* e = s + n;
    if (*s == '+') ++s;
    int16_t v = 0;
    auto r = std::from_chars(s, e, v, 10);
    if (r.ec != std::errc() || r.ptr != e) return Conv::Fail;  // outside 16 bits: never wraps
    if (out) *out = v;
    f->pos += n;
    return Conv::Ok;
}

}  // namespace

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
    if (!f || !buf) {
        delete f;
        ::operator delete(buf, std::align_val_t(plat::kAlign), std::nothrow);
        plat::io_close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    f->fd = fd;
    f->buf = buf;
    f->cap = cap;
    f->readSize = plat::g_readSize;
    return f;
}

int tf_close(TFILE* f) {
    if (!f) return EOF;
    int rc = plat::io_close(f->fd) == 0 ? 0 : EOF;
    ::operator delete(f->buf, std::align_val_t(plat::kAlign));
    delete f;
    return rc;
}

char* tf_gets(char* buffer, int size, TFILE* f) {
    if (!f || !buffer || size <= 0) return nullptr;
    size_t room = static_cast<size_t>(size) - 1, n = 0;
    while (n < room) {
        if (f->pos == f->len && plat::fill(f) == 0) {
            f->eof = true;
            break;
        }
        size_t avail = f->len - f->pos;
        if (avail > room - n) avail = room - n;
        const char* src = f->buf + f->pos;
        const char* nl = static_cast<const char*>(std::memchr(src, '\n', avail));
        size_t take = nl ? static_cast<size_t>(nl - src) + 1 : avail;
        std::memcpy(buffer + n, src, take);
        n += take;
        f->pos += take;
        if (nl) break;
    }
    if (n == 0 && room > 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int tf_scanf(TFILE* f, LPCSTR pattern, ...) {
    if (!f || !pattern) return EOF;
    va_list ap;
    va_start(ap, pattern);
    int stored = 0;
    bool converted = false;  // a conversion completed, stored or not
    bool ended = false;      // the input ended where the pattern wanted more
    for (const char* p = pattern; *p && !ended;) {
        unsigned char pc = static_cast<unsigned char>(*p);
        if (plat::isSpace(pc)) {
            while (plat::isSpace(static_cast<unsigned char>(*p))) ++p;
            plat::skipSpace(f);  // the end here fails nothing by itself
            continue;
        }
        if (pc != '%' || p[1] == '%') {
            int c = plat::at(f, 0);
            if (c == plat::kEnd) {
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
        plat::Conv r;
        switch (*p) {
            case 'f':
            case 'e':
            case 'g': {
                float* out = suppress ? nullptr : va_arg(ap, float*);
                r = plat::convertReal(f, out);
                break;
            }
            case 'd':
            case 'i': {
                int16_t* out = suppress ? nullptr : va_arg(ap, int16_t*);
                r = plat::convertInteger(f, out);
                break;
            }
            default:  // a conversion this stream does not know ends the pattern
                r = plat::Conv::Fail;
                break;
        }
        if (r == plat::Conv::End) {
            ended = true;
            break;
        }
        if (r == plat::Conv::Fail) break;
        converted = true;
        if (!suppress) ++stored;
        ++p;
    }
    va_end(ap);
    return ended && !converted ? EOF : stored;
}

int tf_eof(TFILE* f) { return f && f->eof ? 1 : 0; }
