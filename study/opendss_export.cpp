// Reading an OpenDSS monitor export: its header, its columns by name, its rows and its blocks.
//
// The file is read in blocks of up to 4 MiB into one of two buffers, each line taken where it lies:
// while the whole lines of one buffer are read (a large block on threads of its own, in runs taken
// back in order), the next block arrives in the other, after the line left unfinished. A row is
// first read in place by the fast reading: every field checked against the grammar of a real, and
// only the order converted, for that is all the blocks need. The block being kept has its lines
// set aside, and only they are converted once the file is read (those of the chosen conductors,
// and every conductor's magnitude for the largest), so a large export costs one scan. Where the
// fast reading cannot tell (quotes, a decimal comma, a fault, a number near the ends of the range)
// the reference reading decides: the line split into fields, each trimmed and read whole. Both
// accept the same rows to the same numbers (the fuzz target holds them to it).
#include "opendss_export.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>

#include "opendss_header.h"
#include "text.h"
#include "win16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace study {
namespace {

constexpr size_t kReadBlock = 4 << 20;
constexpr size_t kFirstRead = 64 << 10;
// Lines of at least this many bytes are read on several threads.
constexpr size_t kParallelBytes = 2 << 20;
// Bytes past a buffer's data that the fast reading may load (a window of 16 at any character).
constexpr size_t kSlack = 64;
constexpr long kLineContentMax = kExportLineMax - 1;  // a line's characters without its end

const char kTooLong[] = "a line longer than 65535 characters, or a NUL byte: not a monitor export";

// ---- The reference reading: a line split into fields, each read as a real

bool is_blank(char c, char sep) { return c != sep && (c == ' ' || c == '\t' || c == '\r' || c == '\n'); }

// A field's text without the blanks around it, and without a pair of quotes a spreadsheet put
// around it.
std::string field_text(const char* a, const char* b, char sep) {
    auto trim_ends = [&] {
        while (a < b && is_blank(*a, sep)) ++a;
        while (b > a && is_blank(b[-1], sep)) --b;
    };
    trim_ends();
    if (b - a >= 2 && *a == '"' && b[-1] == '"') {
        ++a, --b;
        trim_ends();
    }
    return std::string(a, b);
}

// The fields of a line; empty fields at the end (a trailing separator) are dropped.
std::vector<std::string> split_fields(const char* p, const char* end, char sep) {
    std::vector<std::string> fields;
    for (;;) {
        const char* s = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
        fields.push_back(field_text(p, s ? s : end, sep));
        if (!s) break;
        p = s + 1;
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// Moves *i past the digits at s[*i], counting them into *digits.
void skip_digits(const std::string& s, size_t* i, size_t* digits) {
    while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') ++*i, ++*digits;
}

// Whether the whole of s fits the grammar of a real.
bool fits_real_grammar(const std::string& s) {
    size_t i = 0, n = s.size(), digits = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    skip_digits(s, &i, &digits);
    if (i < n && s[i] == '.') {
        ++i;
        skip_digits(s, &i, &digits);
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        skip_digits(s, &i, &e);
        if (e == 0) return false;
    }
    return i == n;
}

// A field as a number; where the fields are joined by semicolons or tabs (a spreadsheet's way in
// a locale that writes a decimal comma) a comma in place of the point.
bool read_number(const std::string& field, bool decimalComma, double* v) {
    if (decimalComma && field.find('.') == std::string::npos) {
        size_t comma = field.find(',');
        if (comma != std::string::npos) {
            std::string point = field;
            point[comma] = '.';
            return parse_real(point, v);
        }
    }
    return parse_real(field, v);
}

// ---- The header

// The columns an export's header names, found without regard to case.
struct Columns {
    std::vector<std::string> names;
    int order = -1;
    int conductors = 0;
    std::vector<int> v, vang, i, iang;  // by conductor - 1; -1 where the header has none

    int find(const std::string& name) const {
        for (size_t k = 0; k < names.size(); ++k)
            if (equals_no_case(names[k], name)) return static_cast<int>(k);
        return -1;
    }
};

const char* kind_needs(SolutionKind kind) {
    return kind == DATA_VSOLN   ? "vsoln needs V, VAngle, I and IAngle"
           : kind == DATA_ISOLN ? "isoln needs I and IAngle"
                                : "zsoln needs V and VAngle";
}

// What a monitor of another mode writes, and what to ask of it.
const struct {
    const char* column;
    const char* hint;
} kOtherModes[] = {
    {"V1.re", "the monitor wrote real and imaginary parts: give it VIPolar=Yes"},
    {"I1.re", "the monitor wrote real and imaginary parts: give it VIPolar=Yes"},
    {"|V|1 (volts)", "the monitor wrote magnitudes only (mode=32): give it mode=0"},
    {"V1ang", "the monitor wrote the positive sequence alone (mode=64): give it mode=0"},
    {"S1 (kVA)", "a power monitor (mode=1): give it mode=0, voltages and currents"},
    {"P1 (kW)", "a power monitor (mode=1): give it mode=0, voltages and currents"},
};

std::string other_mode(const Columns& c) {
    for (const auto& m : kOtherModes)
        if (c.find(m.column) >= 0) return m.hint;
    return "";
}

// The columns the kind reads of conductor k (from 1), or the one it lacks.
const char* missing_column(const Columns& c, SolutionKind kind, long k) {
    size_t at = static_cast<size_t>(k - 1);
    bool has = k >= 1 && k <= c.conductors;
    bool needV = kind != DATA_ISOLN, needI = kind != DATA_ZSOLN;
    if (needV && (!has || c.v[at] < 0)) return "V";
    if (needV && c.vang[at] < 0) return "VAngle";
    if (needI && (!has || c.i[at] < 0)) return "I";
    if (needI && c.iang[at] < 0) return "IAngle";
    return nullptr;
}

// The header's columns; false with the reason when it is no harmonic-mode monitor export's or
// lacks a column the kind needs.
bool read_header(const std::string& line, const std::vector<std::string>& fields, const ExportRequest& rq, Columns* c,
                 std::string* why) {
    c->names = fields;
    c->order = c->find("Harmonic");
    if (!is_monitor_export_header(line)) {  // the one rule for what is an export, the window's too
        std::string hint = other_mode(*c);
        *why = c->order >= 0 && !hint.empty()
                   ? "a harmonic-mode monitor export without voltages and currents: " + hint
                   : "not an OpenDSS harmonic-mode monitor export (its header has no Harmonic, V1 or I1 column)";
        return false;
    }
    if (c->order < 0) {
        *why = c->find("hour") >= 0 && c->find("t(sec)") >= 0
                   ? "a time-mode export (hour, t(sec)): solve mode=harmonics before Export monitors"
                   : "an OpenDSS monitor export without a Harmonic column";
        return false;
    }
    while (c->find(format("V%d", c->conductors + 1)) >= 0 || c->find(format("I%d", c->conductors + 1)) >= 0)
        ++c->conductors;
    for (int k = 1; k <= c->conductors; ++k) {
        c->v.push_back(c->find(format("V%d", k)));
        c->vang.push_back(c->find(format("VAngle%d", k)));
        c->i.push_back(c->find(format("I%d", k)));
        c->iang.push_back(c->find(format("IAngle%d", k)));
    }
    long first = rq.phase == kAllConductors ? 1 : rq.phase;
    // Every conductor of a monitor with none is still the first one missing, not an empty import.
    long last = rq.phase == kAllConductors ? std::max<long>(c->conductors, 1) : rq.phase;
    for (long k = first; k <= last; ++k) {
        const char* missing = missing_column(*c, rq.kind, k);
        if (!missing) continue;
        std::string hint = other_mode(*c);
        *why = format("no column %s%ld: the monitor has %d conductor%s and %s", missing, k, c->conductors,
                      c->conductors == 1 ? "" : "s", kind_needs(rq.kind)) +
               (hint.empty() ? "" : "; " + hint);
        return false;
    }
    return true;
}

// The separator of an export's fields, as its header shows it.
char separator_of(const char* p, const char* end) {
    size_t n = static_cast<size_t>(end - p);
    if (std::memchr(p, ',', n)) return ',';
    if (std::memchr(p, ';', n)) return ';';
    if (std::memchr(p, '\t', n)) return '\t';
    return ',';
}

// A row by the reference reading: every field's number, the order above 0. False with the reason.
bool reference_row(const char* p, const char* end, const Columns& c, char sep, std::vector<double>* values,
                   std::string* why) {
    if (std::memchr(p, '\0', static_cast<size_t>(end - p))) {
        *why = kTooLong;
        return false;
    }
    std::vector<std::string> fields = split_fields(p, end, sep);
    if (fields.size() != c.names.size()) {
        *why = format("%zu fields where the header has %zu", fields.size(), c.names.size());
        return false;
    }
    values->assign(fields.size(), 0.0);
    for (size_t k = 0; k < fields.size(); ++k) {
        if (!read_number(fields[k], sep != ',', &(*values)[k])) {
            *why = format("column %s: not a readable number: '%s'", c.names[k].c_str(), fields[k].c_str());
            return false;
        }
    }
    if (!((*values)[static_cast<size_t>(c.order)] > 0)) {
        *why = format("harmonic order %s: not above 0", fields[static_cast<size_t>(c.order)].c_str());
        return false;
    }
    return true;
}

// ---- The fast reading

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long kExpCap = 1000000;  // an exponent beyond this is far past any float all the same

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The value of the real text [p, end) (its grammar checked already), exact as std::from_chars
// gives it: where the digits make an exact double and the power of ten is one too, their product
// or quotient is rounded once, which is the exact conversion; else the conversion itself.
double value_of(const char* p, const char* end) {
    const char* begin = p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t mantissa = 0;
    int digits = 0;
    long scale = 0;
    for (; p < end && is_digit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (p < end && *p == '.')
        for (++p; p < end && is_digit(*p); ++p, ++digits, --scale) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (p == end && digits <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22) {
        double m = static_cast<double>(mantissa);
        double v = scale == 0 ? m : m / kPow10[-scale];
        return negative ? -v : v;
    }
    double v = 0;
    std::from_chars(*begin == '+' ? begin + 1 : begin, end, v);
    return v;
}

// The digits among the 16 characters at p, a bit each (bit k for p[k]), and a bit 16 more that
// stands for "not a digit" past the window, so that a run's end is always found.
inline uint32_t non_digits(const char* p) {
#if defined(__SSE2__)
    __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    uint32_t digits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v)));
#else
    uint32_t digits = 0;
    for (int k = 0; k < 16; ++k) digits |= static_cast<uint32_t>(is_digit(p[k])) << k;
#endif
    return (~digits & 0xFFFFu) | 0x10000u;
}

// Where the run of digits starting at p[from] ends, within the window of `nd` (16 when it
// reaches the window's end).
inline int run_end(uint32_t nd, int from) { return from + std::countr_zero(nd >> from); }

// The end of the real at p, by the grammar of fits_real_grammar, or null; its digits before and
// after the point and its exponent, for the range check.
inline const char* scan_real(const char* p, long* intDigits, long* fracDigits, long* exponent) {
    uint32_t nd = non_digits(p);
    int at = (*p == '-') | (*p == '+');  // no branch: an angle's sign is anyone's guess
    int end = run_end(nd, at);
    *intDigits = end - at;
    *fracDigits = 0;
    if (p[end] == '.') {
        int fraction = end + 1;
        end = run_end(nd, fraction);
        *fracDigits = end - fraction;
    }
    if (end >= 16) {  // a long number: on by one character at a time
        const char* q = p + at;
        while (is_digit(*q)) ++q;
        *intDigits = q - (p + at);
        *fracDigits = 0;
        if (*q == '.') {
            const char* f = ++q;
            while (is_digit(*q)) ++q;
            *fracDigits = q - f;
        }
        p = q;
    } else {
        p += end;
    }
    if (*intDigits + *fracDigits == 0) return nullptr;
    *exponent = 0;
    if ((*p | 0x20) == 'e') {
        ++p;
        bool minus = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        if (!is_digit(*p)) return nullptr;
        for (; is_digit(*p); ++p) *exponent = std::min(kExpCap, *exponent * 10 + (*p - '0'));
        if (minus) *exponent = -*exponent;
    }
    return p;
}

// A row read in place: every field a real surely within a float, as many as the header names
// (and separators or blanks alone after them), the order above 0. False where the reference
// reading must decide. The scan leans on the character at `end`, which is a line end or a NUL
// (never part of a number, a blank or a separator), so its runs of digits need no bounds, and on
// the buffer's slack past its data for a whole window at any character.
//
// A real is surely within range when its integer digits and exponent keep it below 1e38 and its
// fraction digits and exponent keep its last digit above 1e-300 (a double's conversion does not
// underflow): digits counted as written, zeros included, which only ever errs towards the
// reference reading.
bool fast_row(const char* p, const char* end, const Columns& c, char sep, double* order) {
    const size_t n = c.names.size();
    const size_t orderColumn = static_cast<size_t>(c.order);
    const char tab = sep == '\t' ? ' ' : '\t';  // a blank unless it is the separator
    for (size_t k = 0; k < n; ++k) {
        while (*p == ' ' || *p == tab) ++p;
        const char* begin = p;
        long intDigits, fracDigits, exponent;
        p = scan_real(p, &intDigits, &fracDigits, &exponent);
        if (!p || p > end || intDigits + exponent > 38 || exponent - fracDigits < -300) return false;
        if (k == orderColumn) {
            *order = value_of(begin, p);
            if (!(*order > 0)) return false;
        }
        while (*p == ' ' || *p == tab) ++p;
        if (k + 1 < n) {
            if (p >= end || *p != sep) return false;
            ++p;
        }
    }
    for (; p < end; ++p)
        if (*p != sep && *p != ' ' && *p != tab) return false;
    return p == end;
}

// The order of a row: the fast reading, else the reference one. False with the reason.
bool row_order(const char* p, const char* end, const Columns& c, char sep, bool referenceOnly, double* order,
               std::string* why) {
    if (!referenceOnly && fast_row(p, end, c, sep, order)) return true;
    std::vector<double> values;
    if (!reference_row(p, end, c, sep, &values, why)) return false;
    *order = values[static_cast<size_t>(c.order)];
    return true;
}

// A line without its '\n' and the '\r' before it; false when it is longer than a line can be.
bool line_content(const char* p, const char** end) {
    if (*end > p && (*end)[-1] == '\r') --*end;
    return *end - p <= kLineContentMax;
}

bool is_blank_line(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    return p == end;
}

// ---- Runs of lines, read apart from one another (on threads of their own for a large file)

// A row found in a run: where its line lies in the buffer, its line within the run, its order.
struct RowAt {
    size_t offset;
    size_t size;
    long line;
    double order;
};

// What reading a run of whole lines finds: its rows, its lines, and its first fault.
struct LineRun {
    const char* begin = nullptr;
    const char* end = nullptr;  // just past a '\n'
    std::vector<RowAt> rows;
    long lines = 0;
    long faultLine = 0;  // from 1 within the run; 0: none
    std::string fault;
};

// Reads the rows of a run once the header is known: all a row needs is the header's columns.
void read_run(const char* base, const Columns& c, char sep, bool referenceOnly, LineRun* run) {
    const char* p = run->begin;
    while (p < run->end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(run->end - p)));
        const char* end = nl;
        ++run->lines;
        if (!line_content(p, &end)) {
            run->faultLine = run->lines;
            run->fault = kTooLong;
            return;
        }
        if (!is_blank_line(p, end)) {
            double order = 0;
            if (!row_order(p, end, c, sep, referenceOnly, &order, &run->fault)) {
                run->faultLine = run->lines;
                return;
            }
            run->rows.push_back({static_cast<size_t>(p - base), static_cast<size_t>(end - p), run->lines, order});
        }
        p = nl + 1;
    }
}

// ---- The export, line by line

// A row of the block being kept: its line, set aside until the file is read (copied out of the
// buffer only when the buffer is to take new bytes, so a block that another follows costs no copy).
struct KeptRow {
    const char* inBuffer;  // its line in a buffer, or null once set aside
    size_t offset, size;   // set aside: where in the text
    long line;
    double order;
};

class ExportParser {
public:
    ExportParser(const ExportRequest& request, const std::string& path) : rq_(request), path_(path) {}
    ~ExportParser() { join(); }

    // Room for the next bytes of the file, after the unfinished line held: where they go.
    char* room(size_t size) {
        Buffer& b = bufs_[fill_];
        if (b.bytes.size() < b.held + size + kSlack) b.bytes.resize(b.held + size + kSlack);
        return b.bytes.data() + b.held;
    }

    // Takes the `n` bytes just put at room(): their whole lines are read (on threads while the
    // next bytes arrive in the other buffer, where the unfinished line moves); false once the
    // reading has failed.
    bool take(size_t n) {
        if (failed_) return false;
        Buffer& b = bufs_[fill_];
        char* p = b.bytes.data();
        char* end = p + b.held + n;
        char* scanFrom = p + b.held;
        while (blocks_ == 0) {  // the header and the first row, which every other row needs
            char* nl = static_cast<char*>(std::memchr(scanFrom, '\n', static_cast<size_t>(end - scanFrom)));
            if (!nl) break;
            if (!line(p, nl)) return false;
            p = scanFrom = nl + 1;
        }
        save_kept();
        char* last = blocks_ > 0 ? static_cast<char*>(memrchr(scanFrom, '\n', static_cast<size_t>(end - scanFrom))) : nullptr;
        if (last) {
            if (!finish_pending()) return false;
            start(fill_, p, last + 1);
            p = last + 1;
        }
        size_t held = static_cast<size_t>(end - p);
        if (held > static_cast<size_t>(kExportLineMax)) return finish_pending() && fail(lineNo_ + 1, kTooLong);
        if (last) {  // the other buffer, whose rows are all taken, goes on from the unfinished line
            fill_ = 1 - fill_;
            Buffer& o = bufs_[fill_];
            o.held = 0;
            std::memcpy(room(held), p, held);
            o.held = held;
        } else {
            std::memmove(b.bytes.data(), p, held);
            b.held = held;
        }
        return true;
    }

    // Takes `n` bytes from memory.
    bool feed(const char* data, size_t n) {
        std::memcpy(room(n), data, n);
        return take(n);
    }

    // The reading's end: the block asked for, which must exist and (but for a scan) hold the
    // fundamental.
    bool finish(MonitorExport* out, Message* err) {
        if (finish_pending() && bufs_[fill_].held > 0) {
            char* p = room(0);
            *p = '\0';  // the scan's end mark, as a line end is for the others
            line(bufs_[fill_].bytes.data(), p);
        }
        if (!failed_) {
            if (!haveHeader_) fail(0, "empty: not a monitor export");
            else if (blocks_ == 0) fail(0, "a header but no rows");
            else if (rq_.block > blocks_)
                fail(0, format("no block %ld: the export holds %d solve%s", rq_.block, blocks_, blocks_ == 1 ? "" : "s"));
            else take_block(out);
        }
        if (failed_) *err = error_;
        return !failed_;
    }

private:
    // A buffer: the unfinished line carried in, the bytes that follow it, then slack.
    struct Buffer {
        std::vector<char> bytes;
        size_t held = 0;
    };

    bool fail(long line, const std::string& why) {
        if (failed_) return false;  // the first fault stands
        failed_ = true;
        error_ = {line > 0 ? format("%s:%ld", path_.c_str(), line) : path_, why};
        return false;
    }

    // One line, without its '\n', read at once (the header, the first row, the last line).
    bool line(const char* p, const char* end) {
        ++lineNo_;
        if (!line_content(p, &end)) return fail(lineNo_, kTooLong);
        if (lineNo_ == 1 && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        if (is_blank_line(p, end)) return true;  // a blank line is counted, not read
        if (!haveHeader_) return header(p, end);
        double order = 0;
        std::string why;
        if (!row_order(p, end, cols_, sep_, rq_.referenceOnly, &order, &why)) return fail(lineNo_, why);
        keep_row(p, static_cast<size_t>(end - p), lineNo_, order);
        return true;
    }

    bool header(const char* p, const char* end) {
        haveHeader_ = true;
        if (std::memchr(p, '\0', static_cast<size_t>(end - p))) return fail(lineNo_, kTooLong);
        sep_ = separator_of(p, end);
        std::string why;
        return read_header(std::string(p, end), split_fields(p, end, sep_), rq_, &cols_, &why) || fail(lineNo_, why);
    }

    // Starts reading the whole lines [p, end) of buffer `b` as runs: at once when they are few,
    // else one thread a run.
    void start(int b, const char* p, const char* end) {
        size_t size = static_cast<size_t>(end - p);
        size_t parts = size >= kParallelBytes ? (rq_.threads ? rq_.threads : reading_threads()) : 1;
        runs_.resize(parts);
        const char* from = p;
        for (size_t k = 0; k < parts; ++k) {
            const char* to = end;
            if (k + 1 < parts) {
                const char* cut = std::max(from, p + size * (k + 1) / parts);
                const char* nl = static_cast<const char*>(std::memchr(cut, '\n', static_cast<size_t>(end - cut)));
                to = nl ? nl + 1 : end;
            }
            LineRun& run = runs_[k];
            run.begin = from;
            run.end = to;
            run.rows.clear();  // its room kept from the buffer before
            run.lines = run.faultLine = 0;
            from = to;
        }
        pending_ = true;
        pendingBuffer_ = b;
        const char* base = bufs_[b].bytes.data();
        if (parts == 1) {
            read_run(base, cols_, sep_, rq_.referenceOnly, &runs_[0]);
            return;
        }
        for (LineRun& run : runs_) {
            try {
                workers_.emplace_back(read_run, base, std::cref(cols_), sep_, rq_.referenceOnly, &run);
            } catch (const std::system_error&) {  // no thread to be had: this one reads the run
                read_run(base, cols_, sep_, rq_.referenceOnly, &run);
            }
        }
    }

    void join() {
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

    // The runs under way finished and taken in order: their rows, lines and first fault.
    bool finish_pending() {
        if (!pending_) return !failed_;
        join();
        pending_ = false;
        if (failed_) return false;
        const char* base = bufs_[pendingBuffer_].bytes.data();
        for (const LineRun& run : runs_) {
            for (const RowAt& r : run.rows) keep_row(base + r.offset, r.size, lineNo_ + r.line, r.order);
            if (run.faultLine) return fail(lineNo_ + run.faultLine, run.fault);
            lineNo_ += run.lines;
        }
        save_kept();
        return true;
    }

    // A row read: where blocks start, and the kept block's lines set aside.
    void keep_row(const char* p, size_t size, long line, double order) {
        float orderf = static_cast<float>(order);
        if (block_starts(blocks_, firstOrder_, orderf)) {
            if (blocks_ == 0) firstOrder_ = orderf;
            ++blocks_;
            if (rq_.block == 0 || blocks_ == rq_.block) {
                kept_.clear();
                keptText_.clear();
                keptBlock_ = blocks_;
                keptLine_ = line;
            }
        }
        if (keptBlock_ == blocks_) kept_.push_back({p, 0, size, line, order});
    }

    // The kept rows still in a buffer, copied out of it before it takes other bytes.
    void save_kept() {
        for (KeptRow& r : kept_) {
            if (!r.inBuffer) continue;
            r.offset = keptText_.size();
            keptText_.append(r.inBuffer, r.size);
            r.inBuffer = nullptr;
        }
    }

    double column(const std::vector<double>& values, int col) const {
        return col >= 0 ? values[static_cast<size_t>(col)] : 0.0;
    }

    // The kept block's numbers: the chosen conductors' columns, the largest magnitudes.
    bool convert(MonitorExport* out) {
        long first = rq_.phase == kAllConductors ? 1 : rq_.phase;
        long last = rq_.phase == kAllConductors ? cols_.conductors : rq_.phase;
        for (long k = first; k <= last; ++k) out->conductors.push_back({k, {}, {}, {}, {}});
        bool needV = rq_.kind != DATA_ISOLN, needI = rq_.kind != DATA_ZSOLN;
        std::vector<double> values;
        std::string why;
        for (const KeptRow& r : kept_) {
            const char* text = r.inBuffer ? r.inBuffer : keptText_.data() + r.offset;
            if (!reference_row(text, text + r.size, cols_, sep_, &values, &why)) return fail(r.line, why);
            out->rows.push_back({r.order, static_cast<float>(r.order), r.line, false});
            for (ConductorValues& cv : out->conductors) {
                size_t at = static_cast<size_t>(cv.conductor - 1);
                if (needV) {
                    cv.v.push_back(column(values, cols_.v[at]));
                    cv.vang.push_back(column(values, cols_.vang[at]));
                }
                if (needI) {
                    cv.i.push_back(column(values, cols_.i[at]));
                    cv.iang.push_back(column(values, cols_.iang[at]));
                }
            }
            for (size_t at = 0; at < static_cast<size_t>(cols_.conductors); ++at) {
                if (needV) out->largestV = std::max(out->largestV, std::fabs(column(values, cols_.v[at])));
                if (needI) out->largestI = std::max(out->largestI, std::fabs(column(values, cols_.i[at])));
            }
        }
        if (!out->rows.empty() && out->rows[0].orderf == 1.0f) out->rows[0].powerFlow = true;
        return true;
    }

    // Orders within a block in rising order, every array alike.
    static void sort_rows(MonitorExport* out) {
        std::vector<size_t> by(out->rows.size());
        std::iota(by.begin(), by.end(), size_t{0});
        std::stable_sort(by.begin(), by.end(),
                         [out](size_t a, size_t b) { return out->rows[a].orderf < out->rows[b].orderf; });
        auto permute = [&by](auto* v) {
            if (v->empty()) return;
            auto copy = *v;
            for (size_t k = 0; k < by.size(); ++k) (*v)[k] = copy[by[k]];
        };
        permute(&out->rows);
        for (ConductorValues& cv : out->conductors) {
            permute(&cv.v);
            permute(&cv.vang);
            permute(&cv.i);
            permute(&cv.iang);
        }
    }

    void take_block(MonitorExport* out) {
        *out = MonitorExport();
        out->block = keptBlock_;
        out->blocks = blocks_;
        out->blockLine = keptLine_;
        out->conductorCount = cols_.conductors;
        if (!convert(out)) return;
        sort_rows(out);
        for (size_t k = 1; k < out->rows.size(); ++k) {
            const ExportRow &a = out->rows[k - 1], &b = out->rows[k];
            if (a.orderf != b.orderf) continue;
            long later = std::max(a.line, b.line);
            fail(later, format("order %g twice in block %d (lines %ld and %ld): each order once a solve", b.order,
                               out->block, std::min(a.line, b.line), later));
            return;
        }
        if (rq_.kind == DATA_ZSOLN) return;
        for (const ExportRow& r : out->rows)
            if (r.orderf == 1.0f) return;
        fail(out->blockLine, format("block %d has no order 1: %s needs the fundamental", out->block, kind_name(rq_.kind)));
    }

    const ExportRequest& rq_;
    std::string path_;
    long lineNo_ = 0;
    bool haveHeader_ = false;
    char sep_ = ',';
    Columns cols_;
    int blocks_ = 0;
    float firstOrder_ = 0;
    int keptBlock_ = 0;
    long keptLine_ = 0;
    std::vector<KeptRow> kept_;
    std::string keptText_;
    Buffer bufs_[2];
    int fill_ = 0;              // the buffer that takes the next bytes
    std::vector<LineRun> runs_;  // the other's lines being read
    std::vector<std::thread> workers_;
    bool pending_ = false;
    int pendingBuffer_ = 0;
    bool failed_ = false;
    Message error_;
};

}  // namespace

bool block_starts(int blocksSoFar, float firstOrder, float order) { return blocksSoFar == 0 || order == firstOrder; }

unsigned reading_threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }

bool parse_real(const std::string& s, double* out) {
    if (!fits_real_grammar(s)) return false;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const char* end = s.data() + s.size();
    double v = 0;
    auto r = std::from_chars(first, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // An underflow reads as zero, as a float conversion rounds it; an overflow is refused.
        size_t ex = s.find_first_of("eE");
        if (ex == std::string::npos || s.find('-', ex) == std::string::npos) return false;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != end) {
        return false;
    }
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = v;
    return true;
}

bool parse_monitor_export(const char* data, size_t size, size_t piece, const std::string& path,
                          const ExportRequest& request, MonitorExport* out, Message* err) {
    ExportParser parser(request, path);
    if (piece == 0) piece = size;
    for (size_t at = 0; at < size; at += piece)
        if (!parser.feed(data + at, std::min(piece, size - at))) break;
    return parser.finish(out, err);
}

bool read_monitor_export(const std::string& path, const ExportRequest& request, MonitorExport* out, Message* err) {
    errno = 0;
    HFILE f = _lopen(path.c_str(), OF_READ);
    if (f == HFILE_ERROR) {
        *err = {path, format("cannot open: %s", std::strerror(errno ? errno : ENOENT))};
        return false;
    }
    ExportParser parser(request, path);
    int readError = 0;
    // Small reads first, doubling: a small export is read at once into a small buffer.
    for (size_t ask = kFirstRead;; ask = std::min(2 * ask, kReadBlock)) {
        UINT n = _lread(f, parser.room(ask), static_cast<UINT>(ask));
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            readError = errno;
            break;
        }
        if (n == 0 || !parser.take(n)) break;
    }
    _lclose(f);
    if (readError) {
        *err = {path, format("cannot read: %s", std::strerror(readError))};
        return false;
    }
    return parser.finish(out, err);
}

}  // namespace study
