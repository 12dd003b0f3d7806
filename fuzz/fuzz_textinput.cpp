// Fuzz target: the text-input stream against a plain model of the same rules.
// Its seeds include records in padded columns (blanks and tabs before the numbers), the layout
// the fast path takes most.
//
// Input: byte 0 chooses the stream's block sizes (small ones reach every block boundary), bytes
// 1 and 2 seed the sequence of line reads and record reads (tf_gets or tf_skipline, tf_scanf or
// tf_scanrec) with the program's own buffer sizes and patterns, the rest is the file. Each call's
// result, stored values and end-of-file flag must agree with the model, which reads the whole
// file at once and scans it character by character.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats.h"
#include "fuzz_support.h"
#include "io/io.h"
#include "win16.h"

namespace {

constexpr int kEnd = -1;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The stream as the rules describe it, over the whole file at once.
struct Model {
    std::string s;      // the file with every "\r\n" read as "\n"
    size_t pos = 0;
    bool eof = false;
    size_t span = 0;    // how far past pos the last scan looked

    int at(size_t i) {
        if (i + 1 > span) span = i + 1;
        if (pos + i >= s.size()) {
            eof = true;
            return kEnd;
        }
        return static_cast<unsigned char>(s[pos + i]);
    }

    bool skipSpace() {
        while (pos < s.size() && isSpace(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos < s.size()) return true;
        eof = true;
        return false;
    }

    // [+-]? digits
    size_t scanInteger() {
        size_t i = 0;
        int c = at(0);
        if (c == '+' || c == '-') c = at(++i);
        size_t digits = 0;
        while (isDigit(c)) {
            ++digits;
            c = at(++i);
        }
        return digits ? i : 0;
    }

    // [+-]? (digits [. digits] | . digits) ([eE] [+-]? digits)?
    size_t scanReal() {
        size_t i = 0;
        int c = at(0);
        if (c == '+' || c == '-') c = at(++i);
        size_t mantissa = 0;
        while (isDigit(c)) {
            ++mantissa;
            c = at(++i);
        }
        if (c == '.') {
            c = at(++i);
            while (isDigit(c)) {
                ++mantissa;
                c = at(++i);
            }
        }
        if (mantissa == 0) return 0;
        if (c == 'e' || c == 'E') {
            size_t j = i + 1;
            int d = at(j);
            if (d == '+' || d == '-') d = at(++j);
            if (isDigit(d)) {
                while (isDigit(d)) d = at(++j);
                i = j;
            }
        }
        return i;
    }

    enum Conv { Ok, Fail, End };

    // A real: the value strtof gives the token, which rounds correctly. `underflow` tells that
    // the value is below the smallest normal float, where a zero of its sign is also right.
    Conv real(float* out, bool* underflow) {
        if (!skipSpace()) return End;
        size_t n = scanReal();
        if (n == 0) return Fail;
        std::string token = s.substr(pos, n);
        errno = 0;
        float v = std::strtof(token.c_str(), nullptr);
        if (std::isinf(v)) return Fail;
        *underflow = errno == ERANGE;
        *out = v;
        pos += n;
        return Ok;
    }

    Conv integer(int16_t* out) {
        if (!skipSpace()) return End;
        size_t n = scanInteger();
        if (n == 0) return Fail;
        std::string token = s.substr(pos, n);
        errno = 0;
        long v = std::strtol(token.c_str(), nullptr, 10);
        if (errno == ERANGE || v < -32768 || v > 32767) return Fail;
        *out = static_cast<int16_t>(v);
        pos += n;
        return Ok;
    }

    // fgets: at most size - 1 characters, up to and including a line end; nothing at the end.
    bool gets(int size, std::string* line) {
        line->clear();
        size_t room = static_cast<size_t>(size) - 1;
        while (line->size() < room) {
            if (pos == s.size()) {
                eof = true;
                break;
            }
            char c = s[pos++];
            *line += c;
            if (c == '\n') break;
        }
        return !(line->empty() && room > 0);
    }
};

// One conversion's result: kind and value.
struct Value {
    bool isReal = false;
    float real = 0;
    int16_t integer = 0;
    bool underflow = false;
};

// The program's patterns (formats.h), and a dropped conversion, which the grammar has too.
const char* const kPatterns[] = {
    study::kVRecord,       // bus voltage records and their check
    study::kICheckRecord,  // the check of a branch current file
    study::kZCheckRecord,  // the check of an impedance file
    "%f,%d,%d,%*d,%g,%f",  // a circuit read and dropped
    study::kZRecord,       // bus-pair lists, impedance harmonics
    study::kIRecord,       // branch current harmonics
    study::kIListRecord,   // branch lists
};
constexpr int kPatternCount = sizeof kPatterns / sizeof kPatterns[0];
// fgets buffer sizes: the program's (header, branch header and rest, bus rest, list rest), and
// the smallest ones.
const int kLineSizes[] = {study::kHeaderLimit + 1, study::kIHeaderLimit + 1, study::kVRestLimit + 1,
                          study::kListRestLimit + 1, 1, 2, 3, 7};

// The model's tf_scanf over the program's patterns (no blanks, no %% in them).
int modelScanf(Model& m, const char* pattern, Value* values, int* count) {
    int stored = 0;
    bool converted = false, ended = false;
    *count = 0;
    for (const char* p = pattern; *p && !ended;) {
        if (*p != '%') {
            int c = m.at(0);
            if (c == kEnd) {
                ended = true;
                break;
            }
            if (c != static_cast<unsigned char>(*p)) break;
            ++m.pos;
            ++p;
            continue;
        }
        ++p;
        bool suppress = *p == '*';
        if (suppress) ++p;
        Value v;
        Model::Conv r;
        if (*p == 'd') {
            r = m.integer(&v.integer);
        } else {
            v.isReal = true;
            r = m.real(&v.real, &v.underflow);
        }
        if (r == Model::End) {
            ended = true;
            break;
        }
        if (r == Model::Fail) break;
        converted = true;
        if (!suppress) {
            values[stored++] = v;
        }
        ++p;
    }
    *count = stored;
    return ended && !converted ? EOF : stored;
}

// The stream's tf_scanf with one pointer per stored conversion of `pattern`.
int streamScanf(TFILE* f, int which, float* r, int16_t* d) {
    switch (which) {
        case 0: return tf_scanf(f, kPatterns[0], &r[0], &d[0], &r[1], &r[2], &r[3], &r[4]);
        case 1: return tf_scanf(f, kPatterns[1], &r[0], &d[0], &d[1], &d[2], &r[1], &r[2]);
        case 2: return tf_scanf(f, kPatterns[2], &r[0], &d[0], &d[1], &r[1], &r[2]);
        case 3: return tf_scanf(f, kPatterns[3], &r[0], &d[0], &d[1], &r[1], &r[2]);
        case 4: return tf_scanf(f, kPatterns[4], &r[0], &d[0], &d[1], &r[1], &r[2]);
        case 5: return tf_scanf(f, kPatterns[5], &r[0], &d[0], &d[1], &d[2], &r[1], &r[2]);
        default: return tf_scanf(f, kPatterns[6], &r[0], &d[0], &d[1], &d[2], &r[1]);
    }
}

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string translate(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        out += static_cast<char>(data[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const size_t kReadSizes[16] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64, 100, 255, 1000, 4096};
    static const size_t kCapacities[4] = {0, 64, 128, 512};
    size_t readSize = kReadSizes[data[0] & 0x0F];
    size_t capacity = kCapacities[(data[0] >> 4) & 0x03];
    uint32_t seed = data[1] | (static_cast<uint32_t>(data[2]) << 8);
    const uint8_t* file = data + 3;
    size_t fileSize = size - 3;

    static const std::string path = fuzz::scratch() + "/input.txt";
    fuzz::write_file(path, file, fileSize);
    plat::tf_set_block_size(readSize, capacity);
    TFILE* f = tf_open(path.c_str());
    plat::tf_set_block_size(0, 0);
    fuzz::require(f != nullptr, "tf_open failed on a regular file");

    Model m;
    m.s = translate(file, fileSize);
    // A number must fit the stream's buffer whole; near that size the stream may refuse what
    // the model converts, so the comparison ends there (the stream still runs on, for the
    // sanitizers).
    size_t limit = (capacity ? (capacity + 63) / 64 * 64 : 256 * 1024) - 2;
    bool comparing = true;

    uint32_t state = seed * 2654435761u + 1;
    int afterEnd = 0;
    for (int op = 0; op < 2048 && afterEnd < 3; ++op) {
        state = state * 1103515245u + 12345u;
        uint32_t pick = state >> 16;
        bool ownCall = (pick >> 12) & 1;  // the stream's own variant of the C runtime's call
        if (pick % 3 == 0) {
            int lineSize = kLineSizes[(pick / 3) % (sizeof kLineSizes / sizeof kLineSizes[0])];
            std::string want;
            if (ownCall) {
                int got = tf_skipline(f, lineSize);
                bool some = m.gets(lineSize, &want);
                if (comparing) fuzz::require((got != 0) == some, "tf_skipline: differs from the model's line read");
                if (comparing) fuzz::require((tf_eof(f) != 0) == m.eof, "tf_eof differs from the model's");
                if (m.pos >= m.s.size() && m.eof) ++afterEnd;
                continue;
            }
            char buffer[256];
            std::memset(buffer, 0x55, sizeof buffer);
            char* got = tf_gets(buffer, lineSize, f);
            bool some = m.gets(lineSize, &want);
            if (comparing) {
                fuzz::require((got != nullptr) == some, "tf_gets: yields a line where the model has none, or none where it has one");
                if (got) {
                    fuzz::require(got == buffer, "tf_gets: result is not the buffer");
                    fuzz::require(std::memcmp(buffer, want.data(), want.size()) == 0 &&
                                      buffer[want.size()] == '\0',
                                  "tf_gets: line differs from the model's");
                }
            }
        } else {
            int which = static_cast<int>((pick / 3) % kPatternCount);
            float r[6];
            int16_t d[6];
            for (float& x : r) x = -12345.0f;
            for (int16_t& x : d) x = -12345;
            int got;
            if (ownCall) {
                // The numbers are taken at once: an unconverted real points into the buffer.
                TFRECORD rec;
                got = tf_scanrec(f, kPatterns[which], &rec);
                int ri = 0, di = 0;
                for (int k = 0; k < rec.count && k < TF_MAXCONV; ++k) {
                    if (rec.kind[k] == 'f')
                        r[ri++] = tf_recreal(&rec, k);
                    else
                        d[di++] = tf_recint(&rec, k);
                }
                if (got >= 0) fuzz::require(rec.count == got, "tf_scanrec: numbers kept differ from its result");
            } else {
                got = streamScanf(f, which, r, d);
            }
            Value values[6];
            int count = 0;
            m.span = 0;
            int want = modelScanf(m, kPatterns[which], values, &count);
            if (m.span >= limit) comparing = false;
            if (comparing) {
                fuzz::require(got == want, "tf_scanf: count differs from the model's");
                int ri = 0, di = 0;
                for (int k = 0; k < count; ++k) {
                    if (values[k].isReal) {
                        float v = r[ri++];
                        bool same = sameFloat(v, values[k].real);
                        if (!same && values[k].underflow)
                            same = v == 0.0f && std::signbit(v) == std::signbit(values[k].real);
                        fuzz::require(same, "tf_scanf: a real differs from the model's");
                    } else {
                        fuzz::require(d[di++] == values[k].integer, "tf_scanf: an integer differs from the model's");
                    }
                }
            }
        }
        if (comparing) fuzz::require((tf_eof(f) != 0) == m.eof, "tf_eof differs from the model's");
        if (m.pos >= m.s.size() && m.eof) ++afterEnd;
    }
    tf_close(f);
    return 0;
}
