// The C runtime's text-mode input stream: line reads and the scanf patterns the readers use.
//
// The stream reads the file in large blocks into one 64-byte aligned buffer, turns "\r\n" into
// "\n" as each block arrives, and scans the numbers in place with a grammar of its own before
// std::from_chars converts them. A pattern is compiled once per stream; a record that lies whole
// in the buffer is read by a fast path over that compiled form, and only a record that meets the
// buffer's end goes through the general path, which reads on character by character. Both take
// the same characters to the same numbers. Where the C library leaves things loose, this stream
// decides:
// - A number is the longest prefix that fits its grammar ("1e," is the real 1, the stream left at
//   "e,"; "0x10" is the real 0, left at "x10"). inf, nan and hex floats are no numbers at all.
// - A failed conversion consumes nothing past the white space skipped before it, so the stream
//   stands at the first character of the field that did not convert.
// - A real that overflows a float, an integer outside 16 bits, or a number longer than the
//   buffer fails its conversion; a real too small for a float is stored as a zero of its sign.
#include <fcntl.h>
#include <sys/stat.h>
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

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/io.h"
#include "win16.h"

namespace plat {
namespace {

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
};

}  // namespace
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
};

namespace plat {
namespace {

constexpr size_t kDefaultBlock = 256 * 1024;
constexpr size_t kFirstRead = 16 * 1024;  // doubles with every read up to the block size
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
    f->eolFrom = SIZE_MAX;  // the characters move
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
        if (want > f->nextRead) want = f->nextRead;
        if (f->nextRead < f->readSize) f->nextRead = std::min(f->readSize, f->nextRead * 2);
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

// The float of a real of few digits that fits the grammar, [s, e), without the general
// conversion: a mantissa of at most 7 digits and a power of ten of at most 10 are exact in a
// float, so one multiplication or division rounds the value correctly. False for other reals.
bool shortRealValue(const char* s, const char* e, float* out) {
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

// The float of a real that fits the grammar, [s, e): false when it lies beyond the largest float.
// A real too small for a float is a zero of its sign; `tiny` says it is below 1 in magnitude.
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

// The int16_t of an integer that fits the grammar, [s, e): false outside 16 bits (never wraps).
bool integerFromText(const char* s, const char* e, int16_t* out) {
    if (*s == '+') ++s;
    int16_t v = 0;
    auto r = std::from_chars(s, e, v, 10);
    if (r.ec != std::errc() || r.ptr != e) return false;
    *out = v;
    return true;
}

Conv convertReal(TextFile* f, float* out) {
    if (!skipSpace(f)) return Conv::End;
    bool tooLong = false, tiny = false;
    size_t n = scanReal(f, &tooLong, &tiny);
    if (n == 0 || tooLong) return Conv::Fail;
    float v = 0.0f;
    if (!realFromText(f->buf + f->pos, f->buf + f->pos + n, tiny, &v)) return Conv::Fail;
    if (out) *out = v;
    f->pos += n;
    return Conv::Ok;
}

Conv convertInteger(TextFile* f, int16_t* out) {
    if (!skipSpace(f)) return Conv::End;
    bool tooLong = false;
    size_t n = scanInteger(f, &tooLong);
    if (n == 0 || tooLong) return Conv::Fail;
    int16_t v = 0;
    if (!integerFromText(f->buf + f->pos, f->buf + f->pos + n, &v)) return Conv::Fail;
    if (out) *out = v;
    f->pos += n;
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
    for (int k = 0, kept = 0; k < prog->count; ++k) {
        const Step& step = prog->steps[k];
        bool want = k % 2 == 0 ? step.op == Op::Real || step.op == Op::Integer
                               : step.op == Op::Literal && step.literal == ',';
        if (!want) prog->commaSeparated = false;
        if (k % 2 == 0) prog->slot[prog->conversions++] = static_cast<int8_t>(step.store ? kept++ : -1);
        prog->kept = kept;
    }
    prog->usable = true;
}

// The stream's compiled form of `pattern`, made once and kept while the stream reads with it;
// null when the pattern has no compiled form.
// tf_scanrec's patterns are constants, known again by their address alone.
const Program* programFor(TextFile* f, const char* pattern, bool constant = false) {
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

constexpr int kMore = -2;  // the fast path would need characters past those in the buffer

// Skips white space in [p, e); e when it runs to the end.
inline const char* spaceEnd(const char* p, const char* e) {
    while (p < e && isSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

inline const char* digitsEnd(const char* p, const char* e) {
    while (p < e && isDigit(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Whether a real that fits the grammar, [s, e), is below 1 in magnitude (scanReal's `tiny`).
bool realIsTiny(const char* s, const char* e) {
    if (*s == '+' || *s == '-') ++s;
    long long sigIntDigits = 0, fracZeros = 0, exp10 = 0;
    for (; s < e && isDigit(static_cast<unsigned char>(*s)); ++s)
        if (sigIntDigits || *s != '0') ++sigIntDigits;
    if (s < e && *s == '.') {
        bool leading = true;
        for (++s; s < e && isDigit(static_cast<unsigned char>(*s)); ++s) {
            if (leading && *s == '0')
                ++fracZeros;
            else
                leading = false;
        }
    }
    if (s < e && (*s == 'e' || *s == 'E')) {
        ++s;
        bool negative = *s == '-';
        if (*s == '+' || *s == '-') ++s;
        // The window's fields come here before their grammar is checked: stop at a non-digit.
        for (; s < e && isDigit(static_cast<unsigned char>(*s)); ++s)
            if (exp10 < 1000000000000LL) exp10 = exp10 * 10 + (*s - '0');
        if (negative) exp10 = -exp10;
    }
    long long magnitude = sigIntDigits ? exp10 + sigIntDigits - 1 : exp10 - fracZeros - 1;
    return magnitude < 0;
}

// The length of the real at p, scanReal's grammar over [p, e): 0 when none stands there, kMore
// when it might go on past e. *safe tells that no float overflow is possible, so the conversion
// can wait: the value is below 10^38 when its integer digits and its exponent add up to 38 or less.
inline int realLength(const char* p, const char* e, bool* safe) {
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const char* intEnd = digitsEnd(q, e);
    long long intDigits = intEnd - q;
    q = intEnd;
    if (q == e) return kMore;
    long long fracDigits = 0;
    if (*q == '.') {
        const char* fracEnd = digitsEnd(q + 1, e);
        fracDigits = fracEnd - (q + 1);
        q = fracEnd;
        if (q == e) return kMore;
    }
    if (intDigits == 0 && fracDigits == 0) return 0;
    long long exp10 = 0;
    if (*q == 'e' || *q == 'E') {
        const char* r = q + 1;
        if (r == e) return kMore;
        bool negative = *r == '-';
        if (*r == '+' || *r == '-') {
            if (++r == e) return kMore;
        }
        if (isDigit(static_cast<unsigned char>(*r))) {
            for (; r < e && isDigit(static_cast<unsigned char>(*r)); ++r)
                if (exp10 < 1000000000000LL) exp10 = exp10 * 10 + (*r - '0');
            if (r == e) return kMore;
            if (negative) exp10 = -exp10;
            q = r;
        }
    }
    *safe = intDigits + exp10 <= 38;
    return static_cast<int>(q - p);
}

// Keeps the k-th number of a record, a real of n characters at s: as text when it cannot
// overflow (converted when asked for), else converted now. False when it does not fit a float.
inline bool keepReal(const char* s, int n, bool safe, bool store, int k, TFRECORD* rec) {
    if (safe) {
        if (store) {
            rec->kind[k] = 'f';
            rec->text[k] = s;
            rec->len[k] = n;
        }
        return true;
    }
    float v = 0.0f;
    if (!realFromText(s, s + n, realIsTiny(s, s + n), &v)) return false;
    if (store) {
        rec->kind[k] = 'f';
        rec->text[k] = nullptr;
        rec->real[k] = v;
    }
    return true;
}

inline void keepInteger(int32_t v, bool store, int k, TFRECORD* rec) {
    if (!store) return;
    rec->kind[k] = 'd';
    rec->integer[k] = static_cast<int16_t>(v);
}

// A record is short: in a window of 64 characters, masks of its digits, commas and the other
// characters of a number show where each field ends and whether it is a number whole, with a
// few operations on the masks for each field and no loop over its characters. Only positions
// below kSure are trusted (a number there might go on past the window).
constexpr int kWindow = 64;
constexpr int kSure = 56;
constexpr int kBeyond = -3;  // not for the window: the record is read character by character

struct Window {
    uint64_t digit;  // 0-9
    uint64_t comma;  // ','
    uint64_t point;  // '.'
    uint64_t exp;    // 'e' 'E'
    uint64_t sign;   // '+' '-'
    uint64_t high;   // 3-9
};

inline Window loadWindow(const char* p) {
    uint64_t digit = 0, comma = 0, point = 0, exp = 0, sign = 0, high = 0;
#if defined(__SSE2__)
    const __m128i three = _mm_set1_epi8('3'), six = _mm_set1_epi8(6);
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), commaChar = _mm_set1_epi8(',');
    const __m128i pointChar = _mm_set1_epi8('.'), lower = _mm_set1_epi8(0x20), eChar = _mm_set1_epi8('e');
    const __m128i plusChar = _mm_set1_epi8('+'), minusChar = _mm_set1_epi8('-');
    auto chunk = [&](int k) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        __m128i d = _mm_sub_epi8(x, zero);
        auto bits = [k](__m128i v) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << k;
        };
        digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d));
        comma |= bits(_mm_cmpeq_epi8(x, commaChar));
        point |= bits(_mm_cmpeq_epi8(x, pointChar));
        exp |= bits(_mm_cmpeq_epi8(_mm_or_si128(x, lower), eChar));
        sign |= bits(_mm_or_si128(_mm_cmpeq_epi8(x, plusChar), _mm_cmpeq_epi8(x, minusChar)));
        __m128i h = _mm_sub_epi8(x, three);
        high |= bits(_mm_cmpeq_epi8(_mm_min_epu8(h, six), h));
    };
    chunk(0);
    chunk(16);
    chunk(32);
    chunk(48);
#else
    for (int i = 0; i < kWindow; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        digit |= static_cast<uint64_t>(isDigit(c)) << i;
        comma |= static_cast<uint64_t>(c == ',') << i;
        point |= static_cast<uint64_t>(c == '.') << i;
        exp |= static_cast<uint64_t>(c == 'e' || c == 'E') << i;
        sign |= static_cast<uint64_t>(c == '+' || c == '-') << i;
        high |= static_cast<uint64_t>(c >= '3' && c <= '9') << i;
    }
#endif
    constexpr uint64_t kTrusted = (uint64_t{1} << kSure) - 1;
    return Window{digit & kTrusted, comma & kTrusted, point & kTrusted, exp & kTrusted, sign & kTrusted,
                  high & kTrusted};
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same masks 32 characters at a time, where the processor has AVX2.
// Each character class's byte 32 times over, kept in memory: the comparisons take them from
// there, instead of every call building them anew.
struct alignas(32) WideConstants {
    char zero[32], nine[32], comma[32], point[32], lower[32], e[32], plus[32], minus[32], three[32], six[32];
};
// Not constant to the compiler, which would otherwise build the vectors again in every call.
WideConstants kWide = [] {
    WideConstants c{};
    for (int i = 0; i < 32; ++i) {
        c.zero[i] = '0';
        c.nine[i] = 9;
        c.comma[i] = ',';
        c.point[i] = '.';
        c.lower[i] = 0x20;
        c.e[i] = 'e';
        c.plus[i] = '+';
        c.minus[i] = '-';
        c.three[i] = '3';
        c.six[i] = 6;
    }
    return c;
}();

// The masks of the 32 characters at q, in the low bits of each.
__attribute__((target("avx2"))) inline Window halfWindowWide(const char* q) {
#define ZV_WIDE(c) _mm256_load_si256(reinterpret_cast<const __m256i*>(kWide.c))
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i d = _mm256_sub_epi8(x, ZV_WIDE(zero));
    __m256i isDigitByte = _mm256_cmpeq_epi8(_mm256_min_epu8(d, ZV_WIDE(nine)), d);
    __m256i isComma = _mm256_cmpeq_epi8(x, ZV_WIDE(comma));
    __m256i isPoint = _mm256_cmpeq_epi8(x, ZV_WIDE(point));
    __m256i isExp = _mm256_cmpeq_epi8(_mm256_or_si256(x, ZV_WIDE(lower)), ZV_WIDE(e));
    __m256i isSign = _mm256_or_si256(_mm256_cmpeq_epi8(x, ZV_WIDE(plus)), _mm256_cmpeq_epi8(x, ZV_WIDE(minus)));
    __m256i h = _mm256_sub_epi8(x, ZV_WIDE(three));
    __m256i isHigh = _mm256_cmpeq_epi8(_mm256_min_epu8(h, ZV_WIDE(six)), h);
#undef ZV_WIDE
    return Window{static_cast<uint32_t>(_mm256_movemask_epi8(isDigitByte)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isComma)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isPoint)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isExp)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isSign)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isHigh))};
}

__attribute__((target("avx2"))) Window loadWindowWide(const char* p) {
    Window lo = halfWindowWide(p), hi = halfWindowWide(p + 32);
    constexpr uint64_t kTrusted = (uint64_t{1} << kSure) - 1;
    return Window{(lo.digit | hi.digit << 32) & kTrusted, (lo.comma | hi.comma << 32) & kTrusted,
                  (lo.point | hi.point << 32) & kTrusted, (lo.exp | hi.exp << 32) & kTrusted,
                  (lo.sign | hi.sign << 32) & kTrusted, (lo.high | hi.high << 32) & kTrusted};
}

const bool g_canWiden = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
bool g_wideWindow = g_canWiden;
#endif

inline Window loadAnyWindow(const char* p) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_wideWindow) return loadWindowWide(p);
#endif
    return loadWindow(p);
}

// The first line end in [p, p + 32), if any: its offset, else -1.
inline int lineEndIn32(const char* p) {
#if defined(__SSE2__)
    const __m128i eol = _mm_set1_epi8('\n');
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, eol))) |
                 static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, eol))) << 16;
    return m ? std::countr_zero(m) : -1;
#else
    const void* nl = std::memchr(p, '\n', 32);
    return nl ? static_cast<int>(static_cast<const char*>(nl) - p) : -1;
#endif
}

// The value of the n digits at s (n from 1 to 8), all eight characters at s readable.
inline uint32_t eightDigitValue(const char* s, int n) {
    uint64_t x;
    std::memcpy(&x, s, 8);
    // Little end first: the digits' values, those past the n-th shifted out and zeros shifted in
    // ahead of them, then combined in pairs, fours and the eight.
    x = (x - 0x3030303030303030ull) << (8 * (8 - n));
    x = (x * 10) + (x >> 8);
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<uint32_t>(x);
}

// The fast path for a pattern of conversions separated by commas, over the window at the current
// character: each field runs to the next comma (the last one to the end of the characters a
// number is made of) and must be a number whole, so the grammar takes all of it and the comma
// the pattern wants comes right after. The grammar is checked on the masks of the whole record at
// once, and the reals are kept as text: the window takes only records none of whose reals can
// overflow a float. Reads the record as the general path would, or gives up (kBeyond, nothing
// consumed) for anything else: white space, a field that is no number whole, a real that might
// not fit, an integer that does not, a record past what the window trusts.
// Conversions: the pattern's number of them when the compiler may unroll the loop over the
// fields for it, 0 for any number.
template <int Conversions>
int scanWindowOf(TextFile* f, const Program& prog, TFRECORD* rec) {
    const char* p = f->buf + f->pos;
    const Window w = loadAnyWindow(p);
    const uint64_t numberChar = w.digit | w.point | w.exp | w.sign;
    const uint64_t mark = w.point | w.exp;  // no integer holds one
    uint64_t commas = w.comma;
    uint64_t integerFields = 0;
    int start = 0, end = 0;
    const int last = (Conversions ? Conversions : prog.conversions) - 1;
#pragma GCC unroll 8
    for (int k = 0; k <= last; ++k) {
        const int slot = prog.slot[k];
        if (k < last) {
            end = std::countr_zero(commas);  // 64 when none is left
            commas &= commas - 1;
        } else {
            end = std::countr_zero(~numberChar & (~uint64_t{0} << start));
        }
        if (end >= kSure) return kBeyond;
        const char* s = p + start;
        const int n = end - start;
        if (prog.steps[2 * k].op == Op::Real) {
            if (slot >= 0) {
                rec->kind[slot] = 'f';
                rec->text[slot] = s;
                rec->len[slot] = n;
            }
        } else {
            // Checked with the rest below; until then the characters may be anything, which the
            // arithmetic here must bear.
            integerFields |= ((uint64_t{1} << end) - 1) & (~uint64_t{0} << start);
            const bool negative = s[0] == '-';
            const int j = negative || s[0] == '+';
            uint32_t v = 0;
            if (std::endian::native == std::endian::little && n - j >= 1 && n - j <= 8) {
                v = eightDigitValue(s + j, n - j);
            } else {
                for (int i = j; i < n; ++i)
                    if (v < 100000) v = v * 10 + static_cast<unsigned char>(s[i] - '0');
            }
            if (v > (negative ? 32768u : 32767u)) return kBeyond;
            if (slot >= 0) {
                rec->kind[slot] = 'd';
                rec->integer[slot] = static_cast<int16_t>(negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v));
            }
        }
        start = end + 1;
    }
    // The grammar, for every field at once. The record holds number characters and its commas
    // only; a sign stands first in a field or right after an exponent mark, which a digit follows
    // (after its sign, if any); the first character of a field that is no sign and no point is a
    // digit (so no field is empty); an integer has no point and no mark.
    const uint64_t record = (uint64_t{1} << end) - 1;
    const uint64_t firsts = 1 | ((w.comma & record) << 1);
    const uint64_t afterMark = (w.exp & record) << 1;
    const uint64_t afterSign = (firsts & ~w.sign) | ((firsts & w.sign) << 1);
    const uint64_t afterPoint = (afterSign & ~w.point) | ((afterSign & w.point) << 1);
    // At most one point and one exponent mark in a field, the point first: what follows a point
    // (the next point, mark or comma) is no point, and what follows a mark is no point or mark.
    // Adding a bit just after each point to the gaps between those characters carries it to
    // the next one.
    const uint64_t items = ((mark | w.comma) & record) | (uint64_t{1} << end);
    const uint64_t afterPoints = (~items + ((w.point & record) << 1)) & items;
    const uint64_t afterMarks = (~items + ((w.exp & record) << 1)) & items;
    uint64_t bad = (record & ~(numberChar | w.comma)) | (w.sign & record & ~(firsts | afterMark)) |
                   (afterMark & ~(w.digit | w.sign)) | (((afterMark & w.sign) << 1) & ~w.digit) |
                   (afterPoint & ~w.digit) | (integerFields & mark) | (afterPoints & w.point) |
                   (afterMarks & mark);
    // No real can overflow when no run of ten digits (an integer part past 10^9) and no
    // exponent of three digits or of two from 30 on stands in the record: every value is then
    // below 10^9 * 10^29. Any other record, whose numbers might not fit, is read the long way.
    const uint64_t digits = w.digit & record;
    const uint64_t two = digits & (digits >> 1), four = two & (two >> 2), eight = four & (four >> 4);
    const uint64_t expFirst = (afterMark & ~w.sign) | ((afterMark & w.sign) << 1);
    const uint64_t twoDigitExp = expFirst & (digits >> 1);
    bad |= (eight & (two >> 8)) | (twoDigitExp & (digits >> 2)) | (twoDigitExp & w.high);
    if (bad) return kBeyond;
    // The line end after the record, for the line read that follows: the window lies in the
    // buffer, and a record ends before kSure, so 32 characters from its end can be read.
    int eol = lineEndIn32(p + end);
    if (eol >= 0) {
        f->eolFrom = f->pos + static_cast<size_t>(end);
        f->eol = f->eolFrom + static_cast<size_t>(eol);
    }
    f->pos += static_cast<size_t>(end);
    rec->count = prog.kept;
    return prog.kept;
}

// The readers' patterns have five and six conversions.
int scanWindow(TextFile* f, const Program& prog, TFRECORD* rec) {
    switch (prog.conversions) {
        case 5: return scanWindowOf<5>(f, prog, rec);
        case 6: return scanWindowOf<6>(f, prog, rec);
        default: return scanWindowOf<0>(f, prog, rec);
    }
}

// The fast path over the characters in the buffer, one at a time: reads the record as the
// general path would, or gives up (kMore, nothing consumed) as soon as it would need a character
// past them.
int scanBounded(TextFile* f, const Program& prog, TFRECORD* rec) {
    const char* p = f->buf + f->pos;
    const char* const e = f->buf + f->len;
    int stored = 0;
    for (int k = 0; k < prog.count; ++k) {
        const Step& step = prog.steps[k];
        if (step.op == Op::Unknown) break;
        if (step.op == Op::Literal) {
            if (p == e) return kMore;
            if (*p != step.literal) break;
            ++p;
            continue;
        }
        p = spaceEnd(p, e);
        if (p == e) return kMore;
        if (step.op == Op::Space) continue;
        int n;
        if (step.op == Op::Real) {
            bool safe = false;
            n = realLength(p, e, &safe);
            if (n == kMore) return kMore;
            if (n == 0 || !keepReal(p, n, safe, step.store, stored, rec)) break;
        } else {
            const char* q = p;
            bool negative = *q == '-';
            if (*q == '+' || *q == '-') ++q;
            const char* digits = q;
            int32_t v = 0;
            for (; q < e && isDigit(static_cast<unsigned char>(*q)); ++q)
                if (v < 100000) v = v * 10 + (*q - '0');
            if (q == e) return kMore;
            if (negative) v = -v;
            if (q == digits || v > 32767 || v < -32768) break;
            keepInteger(v, step.store, stored, rec);
            n = static_cast<int>(q - p);
        }
        p += n;
        if (step.store) ++stored;
    }
    f->pos = static_cast<size_t>(p - f->buf);
    rec->count = stored;
    return stored;
}

inline int scanFast(TextFile* f, const Program& prog, TFRECORD* rec) {
    // The window and the 32 characters after a record's end must lie in the buffer.
    if (prog.commaSeparated && f->len - f->pos >= static_cast<size_t>(kWindow + 32)) {
        int n = scanWindow(f, prog, rec);
        if (n != kBeyond) return n;
    }
    return scanBounded(f, prog, rec);
}

// One record into `rec`, by the fast path when it can, else by the general path.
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

}  // namespace

void tf_set_block_size(size_t readSize, size_t capacity) {
    g_readSize = readSize ? readSize : kDefaultBlock;
    g_capacity = capacity ? capacity : kDefaultBlock;
}

bool tf_use_wide_window(bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    g_wideWindow = wide && g_canWiden;
    return g_wideWindow == wide;
#else
    return !wide;
#endif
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
    f->nextRead = std::min(plat::g_readSize, plat::kFirstRead);
    return f;
}

int tf_close(TFILE* f) {
    if (!f) return EOF;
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
        return static_cast<long>(take);
    }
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
        if (buffer) std::memcpy(buffer + n, src, take);
        n += take;
        f->pos += take;
        if (nl) break;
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
        return 1;
    }
    return readLine(f, nullptr, size) >= 0 ? 1 : 0;
}

int tf_scanf(TFILE* f, LPCSTR pattern, ...) {
    if (!f || !pattern) return EOF;
    va_list ap;
    va_start(ap, pattern);
    int result;
    if (const plat::Program* prog = plat::programFor(f, pattern)) {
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

int tf_scanrec(TFILE* f, LPCSTR pattern, TFRECORD* rec) {
    if (!rec) return EOF;
    rec->count = 0;
    if (!f || !pattern) return EOF;
    if (f->pattern == pattern && f->program.commaSeparated) {  // the usual record, at once
        int n = plat::scanFast(f, f->program, rec);
        if (n != plat::kMore) return n;
        rec->count = 0;
    }
    return plat::scanRecord(f, pattern, plat::programFor(f, pattern, true), rec);
}

float tf_recreal(const TFRECORD* rec, int i) {
    if (!rec || i < 0 || i >= rec->count || i >= TF_MAXCONV || rec->kind[i] != 'f') return 0.0f;
    if (!rec->text[i]) return rec->real[i];
    // Only a real that cannot overflow is left as text, so a conversion out of range is tiny.
    float v = 0.0f;
    plat::realFromText(rec->text[i], rec->text[i] + rec->len[i], true, &v);
    return v;
}


int tf_eof(TFILE* f) { return f && f->eof ? 1 : 0; }
