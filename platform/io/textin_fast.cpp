// The text-input stream's fast path: a record that lies whole in the buffer, read as the general
// path reads it but without going character by character. Records as study programs write them,
// with fields padded with blanks, are its common case.
//
// Two ways, tried in turn: the window, which classifies the next 64 characters at once and takes
// a record of comma-separated conversions whose fields are each blanks and a number whole; and the
// bounded reading, which runs the grammar over the characters in the buffer for any compiled
// pattern. Anything else (white space other than blanks before a number, a number that runs to the
// buffer's end) falls to the general path.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/io.h"
#include "io/textin.h"

namespace plat {
namespace {

// Skips white space in [p, e); e when it runs to the end.
inline const char* spaceEnd(const char* p, const char* e) {
    while (p < e && isSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Keeps the k-th number of a record, a real of n characters at s: as text when it cannot
// overflow (converted when asked for), else converted now. False when it does not fit a float.
inline bool keepReal(const char* s, int n, const RealScan& scan, bool store, int k, TFRECORD* rec) {
    if (scan.safe()) {
        if (store) {
            rec->kind[k] = 'f';
            rec->text[k] = s;
            rec->len[k] = n;
        }
        return true;
    }
    float v = 0.0f;
    if (!realFromText(s, s + n, scan.tiny(), &v)) return false;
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

// A record is short: in a window of 64 characters, masks of its digits, commas, blanks and the
// other characters of a number show where each field ends and whether it is blanks and a number
// whole, with a few operations on the masks for each field and no loop over its characters. Only
// positions below kSure are trusted (a number there might go on past the window).
constexpr int kWindow = 64;
constexpr int kSure = 63;
constexpr int kBeyond = -4;  // not for the window: the record is read character by character

struct Window {
    uint64_t digit;  // 0-9
    uint64_t comma;  // ','
    uint64_t point;  // '.'
    uint64_t exp;    // 'e' 'E'
    uint64_t sign;   // '+' '-'
    uint64_t high;   // 3-9
    uint64_t blank;  // ' ' '\t'
};

inline Window loadWindow(const char* p) {
    uint64_t digit = 0, comma = 0, point = 0, exp = 0, sign = 0, high = 0, blank = 0;
#if defined(__SSE2__)
    const __m128i three = _mm_set1_epi8('3'), six = _mm_set1_epi8(6);
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), commaChar = _mm_set1_epi8(',');
    const __m128i pointChar = _mm_set1_epi8('.'), lower = _mm_set1_epi8(0x20), eChar = _mm_set1_epi8('e');
    const __m128i plusChar = _mm_set1_epi8('+'), minusChar = _mm_set1_epi8('-');
    const __m128i blankChar = _mm_set1_epi8(' '), tabChar = _mm_set1_epi8('\t');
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
        blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(x, blankChar), _mm_cmpeq_epi8(x, tabChar)));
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
        blank |= static_cast<uint64_t>(isBlank(c)) << i;
    }
#endif
    constexpr uint64_t kTrusted = (uint64_t{1} << kSure) - 1;
    return Window{digit & kTrusted, comma & kTrusted, point & kTrusted, exp & kTrusted, sign & kTrusted,
                  high & kTrusted, blank & kTrusted};
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same masks 32 characters at a time, where the processor has AVX2.
// Each character class's byte 32 times over, kept in memory: the comparisons take them from
// there, instead of every call building them anew.
struct alignas(32) WideConstants {
    char zero[32], nine[32], comma[32], point[32], lower[32], e[32], plus[32], minus[32], three[32], six[32],
        blank[32], tab[32];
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
        c.blank[i] = ' ';
        c.tab[i] = '\t';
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
    __m256i isBlankByte = _mm256_or_si256(_mm256_cmpeq_epi8(x, ZV_WIDE(blank)), _mm256_cmpeq_epi8(x, ZV_WIDE(tab)));
#undef ZV_WIDE
    return Window{static_cast<uint32_t>(_mm256_movemask_epi8(isDigitByte)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isComma)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isPoint)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isExp)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isSign)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isHigh)),
                  static_cast<uint32_t>(_mm256_movemask_epi8(isBlankByte))};
}

__attribute__((target("avx2"))) inline Window loadWindowWide(const char* p) {
    Window lo = halfWindowWide(p), hi = halfWindowWide(p + 32);
    constexpr uint64_t kTrusted = (uint64_t{1} << kSure) - 1;
    return Window{(lo.digit | hi.digit << 32) & kTrusted, (lo.comma | hi.comma << 32) & kTrusted,
                  (lo.point | hi.point << 32) & kTrusted, (lo.exp | hi.exp << 32) & kTrusted,
                  (lo.sign | hi.sign << 32) & kTrusted, (lo.high | hi.high << 32) & kTrusted,
                  (lo.blank | hi.blank << 32) & kTrusted};
}

const bool g_canWiden = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
bool g_wideWindow = g_canWiden;
#endif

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

// The first line end in [p, p + 64): the rest of a record, its names padded to their 13
// characters, is up to 33 of them (a branch's two names), so the second half is looked at too.
inline int lineEndIn64(const char* p) {
    int eol = lineEndIn32(p);
    if (eol >= 0) return eol;
    eol = lineEndIn32(p + 32);
    return eol >= 0 ? 32 + eol : -1;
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

// The window for a pattern of conversions separated by commas, at the current character: each
// field runs to the next comma (the last one to the end of the characters a number is made of)
// and must be blanks, then a number whole, so the grammar takes all of it and the comma the
// pattern wants comes right after. The grammar is checked on the masks of the whole record at
// once, and the reals are kept as text: the window takes only records none of whose reals can
// overflow a float. Reads the record as the general path would, or gives up (kBeyond, nothing
// consumed) for anything else: white space other than leading blanks, a field that is no number
// whole, a real that might not fit, an integer that does not, a record past what the window
// trusts.
// Conversions, Reals, Dropped: the pattern's number of conversions and its realMask and droppedMask,
// known to the compiler for the readers' patterns (Conversions 0: any pattern, as `prog` says), so
// the loop over the fields unrolls with each field's kind and slot fixed. `w` holds the masks of
// the 64 characters at the current one; the body is inlined into each way of making them, so that
// they stay in registers.
template <int Conversions, uint32_t Reals = 0, uint32_t Dropped = 0>
__attribute__((always_inline)) inline int windowRecord(TextFile* f, const Program& prog, TFRECORD* rec,
                                                       const Window w) {
    const char* p = f->buf + f->pos;
    const uint64_t numberChar = w.digit | w.point | w.exp | w.sign;
    const uint64_t mark = w.point | w.exp;  // no integer holds one
    const uint64_t nonBlank = ~w.blank;     // the trusted bits end in blanks never
    uint64_t commas = w.comma;
    uint64_t integerFields = 0;
    int start = 0, end = 0;
    const int last = (Conversions ? Conversions : prog.conversions) - 1;
#pragma GCC unroll 8
    for (int k = 0; k <= last; ++k) {
        const int slot = !Conversions           ? prog.slot[k]
                         : (Dropped >> k) & 1u ? -1
                                               : k - std::popcount(Dropped & ((1u << k) - 1));
        const bool real = Conversions ? ((Reals >> k) & 1u) != 0 : prog.steps[2 * k].op == Op::Real;
        // The number starts at the field's first character that is no blank (start <= kSure).
        const int first = std::countr_zero(nonBlank & (~uint64_t{0} << start));
        if (k < last) {
            end = std::countr_zero(commas);  // 64 when none is left
            commas &= commas - 1;
        } else {
            end = std::countr_zero(~numberChar & (~uint64_t{0} << first));
        }
        if (end >= kSure) return kBeyond;
        // A comma is no blank, so first <= end; the field is checked whole below.
        const char* s = p + first;
        const int n = end - first;
        if (real) {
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
    // The grammar, for every field at once. A field is a run of blanks, then a number: adding a
    // bit at each field's start to the blanks carries it over the blanks it opens to the
    // number's first character. The record holds number characters, its commas and those
    // leading blanks only; a sign stands first in a number or right after an exponent mark,
    // which a digit follows (after its sign, if any); the first character of a number that is
    // no sign and no point is a digit (so no number is empty); an integer has no point and no
    // mark.
    const uint64_t record = (uint64_t{1} << end) - 1;
    const uint64_t fieldStarts = 1 | ((w.comma & record) << 1);
    const uint64_t blanks = w.blank & record;
    const uint64_t carried = blanks + (fieldStarts & blanks);
    const uint64_t leading = blanks & ~carried;
    const uint64_t firsts = (fieldStarts & ~blanks) | (carried & ~blanks);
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
    uint64_t bad = (record & ~(numberChar | w.comma | leading)) | (w.sign & record & ~(firsts | afterMark)) |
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
    // buffer, and a record ends before kSure, so 64 characters from its end can be read.
    int eol = lineEndIn64(p + end);
    if (eol >= 0) {
        f->eolFrom = f->pos + static_cast<size_t>(end);
        f->eol = f->eolFrom + static_cast<size_t>(eol);
    }
    f->pos += static_cast<size_t>(end);
    rec->count = prog.kept;
    return prog.kept;
}

template <int Conversions, uint32_t Reals = 0, uint32_t Dropped = 0>
int scanWindowNarrow(TextFile* f, const Program& prog, TFRECORD* rec) {
    return windowRecord<Conversions, Reals, Dropped>(f, prog, rec, loadWindow(f->buf + f->pos));
}

#if defined(__x86_64__) && defined(__GNUC__)
// The window with the AVX2 masks, the whole record's reading compiled for AVX2 with them.
template <int Conversions, uint32_t Reals = 0, uint32_t Dropped = 0>
__attribute__((target("avx2"))) int scanWindowWide(TextFile* f, const Program& prog, TFRECORD* rec) {
    return windowRecord<Conversions, Reals, Dropped>(f, prog, rec, loadWindowWide(f->buf + f->pos));
}
#endif

// The readers' patterns, by their conversions, reals and dropped ones: the bus records
// (%f,%d,%e,%f,%e,%f), the branch and bus-pair records (%f,%d,%d,%g,%f), the branch harmonics
// (%f,%d,%d,%*d,%g,%f) and the branch format check (%f,%d,%d,%d,%e,%f).
constexpr uint64_t signature(int conversions, uint32_t reals, uint32_t dropped) {
    return static_cast<uint64_t>(conversions) | uint64_t{reals} << 8 | uint64_t{dropped} << 32;
}

template <template <int, uint32_t, uint32_t> class Way>
auto byPattern(const Program& prog) -> int (*)(TextFile*, const Program&, TFRECORD*) {
    if (prog.conversions > 16) return &Way<0, 0, 0>::run;
    switch (signature(prog.conversions, prog.realMask, prog.droppedMask)) {
        case signature(6, 0b111101, 0): return &Way<6, 0b111101, 0>::run;
        case signature(5, 0b11001, 0): return &Way<5, 0b11001, 0>::run;
        case signature(6, 0b110001, 0b1000): return &Way<6, 0b110001, 0b1000>::run;
        case signature(6, 0b110001, 0): return &Way<6, 0b110001, 0>::run;
        default: return &Way<0, 0, 0>::run;
    }
}

template <int C, uint32_t R, uint32_t D>
struct Narrow {
    static int run(TextFile* f, const Program& prog, TFRECORD* rec) { return scanWindowNarrow<C, R, D>(f, prog, rec); }
};
#if defined(__x86_64__) && defined(__GNUC__)
template <int C, uint32_t R, uint32_t D>
struct Wide {
    static int run(TextFile* f, const Program& prog, TFRECORD* rec) { return scanWindowWide<C, R, D>(f, prog, rec); }
};
#endif

inline int scanWindow(TextFile* f, const Program& prog, TFRECORD* rec) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_wideWindow) return prog.windowWide(f, prog, rec);
#endif
    return prog.windowNarrow(f, prog, rec);
}

// The bounded reading: the pattern's steps over the characters in the buffer, the numbers by the
// grammar's scanners. Reads the record as the general path would, or gives up (kMore, nothing
// consumed) as soon as it would need a character past them.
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
        size_t n;
        if (step.op == Op::Real) {
            RealScan r = scanReal(Bounded{p, e});
            if (r.stop == kMore) return kMore;
            n = r.length;
            if (n == 0 || !keepReal(p, static_cast<int>(n), r, step.store, stored, rec)) break;
        } else {
            IntegerScan r = scanInteger(Bounded{p, e});
            if (r.stop == kMore) return kMore;
            n = r.length;
            if (n == 0 || r.value > 32767 || r.value < -32768) break;
            keepInteger(r.value, step.store, stored, rec);
        }
        p += n;
        if (step.store) ++stored;
    }
    f->pos = static_cast<size_t>(p - f->buf);
    rec->count = stored;
    return stored;
}

inline int scanFastHere(TextFile* f, const Program& prog, TFRECORD* rec) {
    // The window and the 64 characters after a record's end must lie in the buffer.
    if (prog.commaSeparated && f->len - f->pos >= static_cast<size_t>(kWindow + 64)) {
        int n = scanWindow(f, prog, rec);
        if (n != kBeyond) return n;
    }
    return scanBounded(f, prog, rec);
}

}  // namespace

int scanFast(TextFile* f, const Program& prog, TFRECORD* rec) { return scanFastHere(f, prog, rec); }

void prepareWindow(Program* prog) {
    prog->windowNarrow = byPattern<Narrow>(*prog);
#if defined(__x86_64__) && defined(__GNUC__)
    prog->windowWide = byPattern<Wide>(*prog);
#else
    prog->windowWide = prog->windowNarrow;
#endif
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

int tf_scanrec(TFILE* f, LPCSTR pattern, TFRECORD* rec) {
    if (!rec) return EOF;
    rec->count = 0;
    if (!f || !pattern) return EOF;
    if (f->index) f->recordStart = plat::fileOffset(f, f->pos);
    if (f->pattern == pattern && f->program.commaSeparated) {  // the usual record, at once
        int n = plat::scanFastHere(f, f->program, rec);
        if (n != plat::kMore) return n;
        rec->count = 0;
    }
    return plat::scanRecord(f, pattern, plat::programFor(f, pattern, true), rec);
}

int tf_recis_converted(const TFRECORD* rec, int i, int32_t whole) {
    return tf_recreal(rec, i) == static_cast<float>(whole);
}

float tf_recreal(const TFRECORD* rec, int i) {
    if (!rec || i < 0 || i >= rec->count || i >= TF_MAXCONV || rec->kind[i] != 'f') return 0.0f;
    if (!rec->text[i]) return rec->real[i];
    // Only a real that cannot overflow is left as text, so a conversion out of range is tiny.
    const char* s = rec->text[i];
    float v = 0.0f;
    if (!plat::shortRealValue(s, s + rec->len[i], &v)) plat::realFromText(s, s + rec->len[i], true, &v);
    return v;
}
