// The text stream and the readers against a plain reading of the same grammar: every fixture, a
// realistic generated study and random records full of edge cases, at several block sizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "io/io.h"
#include "win16.h"
#include "harness.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The plain reading: the whole file in memory, "\r\n" made "\n", read one character at a time
// with the grammar as written, the numbers converted by strtof and strtol.

class Plain {
public:
    explicit Plain(const std::string& raw) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            data_ += raw[i];
        }
    }

    bool eof() const { return eof_; }

    // fgets: at most size - 1 characters, up to and including a line end; false with nothing.
    bool gets(int size, std::string* out) {
        out->clear();
        if (size <= 0) return false;
        size_t room = static_cast<size_t>(size) - 1;
        while (out->size() < room) {
            int c = at(0);
            if (c < 0) break;
            *out += static_cast<char>(c);
            ++pos_;
            if (c == '\n') break;
        }
        return !(out->empty() && room > 0);
    }

    // scanf with the stream's conversions; the stored numbers as text ("f" and the float's bits,
    // "d" and the integer).
    int scan(const char* pattern, std::vector<std::string>* out) {
        out->clear();
        int stored = 0;
        bool converted = false, ended = false;
        for (const char* p = pattern; *p && !ended;) {
            unsigned char pc = static_cast<unsigned char>(*p);
            if (space(pc)) {
                while (space(static_cast<unsigned char>(*p))) ++p;
                skipSpace();
                continue;
            }
            if (pc != '%' || p[1] == '%') {
                int c = at(0);
                if (c < 0) {
                    ended = true;
                    break;
                }
                if (c != (pc == '%' ? '%' : pc)) break;
                ++pos_;
                p += pc == '%' ? 2 : 1;
                continue;
            }
            ++p;
            bool suppress = *p == '*';
            if (suppress) ++p;
            bool real = *p == 'f' || *p == 'e' || *p == 'g';
            if (!real && *p != 'd' && *p != 'i') break;
            if (!skipSpace()) {
                ended = true;
                break;
            }
            size_t n = real ? realLength() : integerLength();
            if (n == 0) break;
            std::string text = data_.substr(pos_, n);
            char buf[32];
            if (real) {
                errno = 0;
                float v = std::strtof(text.c_str(), nullptr);
                if (errno == ERANGE && std::isinf(v)) break;
                std::snprintf(buf, sizeof buf, "f%08x", std::bit_cast<uint32_t>(v));
            } else {
                errno = 0;
                long v = std::strtol(text.c_str(), nullptr, 10);
                if (errno == ERANGE || v < -32768 || v > 32767) break;
                std::snprintf(buf, sizeof buf, "d%ld", v);
            }
            pos_ += n;
            converted = true;
            if (!suppress) {
                out->push_back(buf);
                ++stored;
            }
            ++p;
        }
        return ended && !converted ? EOF : stored;
    }

private:
    static bool space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool digit(int c) { return c >= '0' && c <= '9'; }

    // The character i places on; -1 past the end, which is then met.
    int at(size_t i) {
        if (pos_ + i < data_.size()) return static_cast<unsigned char>(data_[pos_ + i]);
        eof_ = true;
        return -1;
    }
    bool skipSpace() {
        while (space(at(0))) ++pos_;
        return at(0) >= 0;
    }
    // [+-]? (digits [. digits] | . digits) ([eE] [+-]? digits)?
    size_t realLength() {
        size_t i = 0, digits = 0;
        int c = at(0);
        if (c == '+' || c == '-') c = at(++i);
        for (; digit(c); c = at(++i)) ++digits;
        if (c == '.')
            for (c = at(++i); digit(c); c = at(++i)) ++digits;
        if (digits == 0) return 0;
        if (c == 'e' || c == 'E') {
            size_t j = i + 1;
            int d = at(j);
            if (d == '+' || d == '-') d = at(++j);
            if (digit(d)) {
                while (digit(d)) d = at(++j);
                i = j;
            }
        }
        return i;
    }
    // [+-]? digits
    size_t integerLength() {
        size_t i = 0, digits = 0;
        int c = at(0);
        if (c == '+' || c == '-') c = at(++i);
        for (; digit(c); c = at(++i)) ++digits;
        return digits ? i : 0;
    }

    std::string data_;
    size_t pos_ = 0;
    bool eof_ = false;
};

// ---------------------------------------------------------------------------------------------
// A reader's reads: header lines, then records and the rest of each line until the end.

struct Script {
    const char* name;
    int headers;
    int headerSize;
    const char* pattern;
    int restSize;
};

// The patterns and read limits of the readers and of the format tests, and a few more shapes
// (white space, a dropped integer, a literal other than a comma).
const Script kScripts[] = {
    {"bus voltages", 4, 254, "%f,%d,%e,%f,%e,%f", 80},
    {"branch list", 4, 254, "%f,%d,%d,%g,%f", 50},
    {"branch harmonics", 4, 132, "%f,%d,%d,%*d,%g,%f", 132},
    {"impedances", 5, 254, "%f,%d,%d,%g,%f", 50},
    {"branch format", 4, 254, "%f,%d,%d,%d,%e,%f", 254},
    {"white space in the pattern", 1, 254, "%f ,%d, %f", 80},
    {"other literals", 1, 254, "%d;%f%%,%f", 80},
    {"unknown conversion", 1, 254, "%f,%s", 80},
    {"one real, short rest", 1, 254, "%f", 8},
    {"short rest", 1, 254, "%f,%d,%e", 12},
};

enum class Way { Scanf, Record, RecordAndSkip };

std::string plainTranscript(const std::string& raw, const Script& s, bool restAsText) {
    Plain in(raw);
    std::ostringstream t;
    std::string line;
    for (int h = 0; h < s.headers; ++h) {
        bool got = in.gets(s.headerSize, &line);
        t << "H " << (got ? line : "<null>") << "|\n";
    }
    std::vector<std::string> values;
    for (int guard = 0; !in.eof() && guard < 200000; ++guard) {
        int n = in.scan(s.pattern, &values);
        t << "S " << n;
        for (const auto& v : values) t << ' ' << v;
        bool got = in.gets(s.restSize, &line);
        if (restAsText)
            t << " R " << (got ? line : "<null>") << "|\n";
        else
            t << " R " << got << "\n";
        if (n == EOF) break;
    }
    return t.str();
}

// The pattern's stored conversions: 'f' or 'd' each.
std::string kindsOf(const char* pattern) {
    std::string k;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (p[1] == '*') {
            ++p;
            continue;
        }
        if (p[1] == 'f' || p[1] == 'e' || p[1] == 'g') k += 'f';
        if (p[1] == 'd' || p[1] == 'i') k += 'd';
    }
    return k;
}

struct Slots {
    float f[8] = {};
    int16_t i[8] = {};
};

template <typename... P>
int scanInto(TFILE* f, const char* pattern, const std::string& kinds, size_t k, Slots& s, P... ptrs) {
    if constexpr (sizeof...(P) < 8) {
        if (k < kinds.size()) {
            if (kinds[k] == 'f') return scanInto(f, pattern, kinds, k + 1, s, ptrs..., &s.f[k]);
            return scanInto(f, pattern, kinds, k + 1, s, ptrs..., &s.i[k]);
        }
    }
    return tf_scanf(f, pattern, ptrs...);
}

std::string streamTranscript(const std::string& path, const Script& s, Way way) {
    TFILE* f = tf_open(path.c_str());
    if (!f) return "<cannot open>";
    std::ostringstream t;
    std::vector<char> line(300);
    for (int h = 0; h < s.headers; ++h) {
        const char* got = tf_gets(line.data(), s.headerSize, f);
        t << "H " << (got ? got : "<null>") << "|\n";
    }
    const std::string kinds = kindsOf(s.pattern);
    for (int guard = 0; !tf_eof(f) && guard < 200000; ++guard) {
        int n;
        std::vector<std::string> values;
        char buf[32];
        if (way == Way::Scanf) {
            Slots slots;
            n = scanInto(f, s.pattern, kinds, 0, slots);
            for (int k = 0; k < n; ++k) {
                if (kinds[k] == 'f')
                    std::snprintf(buf, sizeof buf, "f%08x", std::bit_cast<uint32_t>(slots.f[k]));
                else
                    std::snprintf(buf, sizeof buf, "d%d", slots.i[k]);
                values.push_back(buf);
            }
        } else {
            TFRECORD rec;
            n = tf_scanrec(f, s.pattern, &rec);
            for (int k = 0; k < n; ++k) {
                if (kinds[k] == 'f')
                    std::snprintf(buf, sizeof buf, "f%08x", std::bit_cast<uint32_t>(tf_recreal(&rec, k)));
                else
                    std::snprintf(buf, sizeof buf, "d%d", tf_recint(&rec, k));
                values.push_back(buf);
            }
        }
        t << "S " << n;
        for (const auto& v : values) t << ' ' << v;
        if (way == Way::RecordAndSkip) {
            t << " R " << (tf_skipline(f, s.restSize) != 0) << "\n";
        } else {
            const char* got = tf_gets(line.data(), s.restSize, f);
            t << " R " << (got ? got : "<null>") << "|\n";
        }
        if (n == EOF) break;
    }
    tf_close(f);
    return t.str();
}

// The first line where two transcripts part, with its neighbours, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + ":\n  stream: " + (ga ? la : "<end>") +
                   "\n  plain:  " + (gb ? lb : "<end>");
    }
}

// Block sizes (read size, capacity): the default, and small ones that put a block boundary
// inside records, numbers and "\r\n" pairs all over the file.
const std::pair<size_t, size_t> kBlocks[] = {{0, 0}, {4096, 4096}, {61, 192}, {7, 128}};

// ---------------------------------------------------------------------------------------------
// The files: written for the case, from a seed.

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A study as a study program writes it, in the generator's formats: numbers as short as they go,
// or (padded) in fixed-width columns filled with blanks, as formatted output lays them out.
std::string realisticStudy(int kind, int count, int orders, bool crlf, uint32_t seed, bool padded = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const char* eol = crlf ? "\r\n" : "\n";
    std::string s;
    char line[256];
    std::snprintf(line, sizeof line, "HARMONIC LOAD FLOW - GENERATED STUDY OF %d%s", count, eol);
    s += line;
    s += std::string("SOLUTION") + eol + "CASE 1" + eol;
    if (kind == 3) s += std::string("IMPEDANCES IN OHMS") + eol;
    s += std::string("ORDER,...") + eol;
    for (int h = 1; h <= orders; ++h) {
        for (int b = 1; b <= count; ++b) {
            double a = u(rng) * 360 - 180, m = h == 1 ? 95 + 10 * u(rng) : 20 * u(rng) / h;
            if (kind == 2 && padded)
                std::snprintf(line, sizeof line, "%5.1f,%6d,%11.4E,%8.2f,%11.4E,%8.2f,\"BUS %-8d\"%s", double(h), b,
                              m, a, b % 3 ? m / 3 : 0.0, -a, b, eol);
            else if (kind == 2)
                std::snprintf(line, sizeof line, "%.1f,%d,%.6E,%.2f,%.6E,%.2f,\"BUS %d\"%s", double(h), b, m, a,
                              b % 3 ? m / 3 : 0.0, -a, b, eol);
            else if (kind == 1 && padded)
                std::snprintf(line, sizeof line, "%5.1f,%6d,%6d,%3d,%13.6E,%8.2f,\"FROM %-7d\",\"TO %-9d\"%s",
                              double(h), b, (b * 7) % count + 1, 1 + b % 2, m, a, b, b, eol);
            else if (kind == 1)
                std::snprintf(line, sizeof line, "%.1f,%d,%d,%d,%.6E,%.2f,\"FROM %d\",\"TO %d\"%s", double(h), b,
                              (b * 7) % count + 1, 1 + b % 2, m, a, b, b, eol);
            else if (padded)
                std::snprintf(line, sizeof line, "%5.1f,%6d,%6d,%13.6E,%8.2f,\"Z %-10d\",\"Z %-10d\"%s", double(h),
                              b, b, h == 7 && b == 3 ? 0.0 : m, a, b, b, eol);
            else
                std::snprintf(line, sizeof line, "%.1f,%d,%d,%.6E,%.2f,\"Z %d\",\"Z %d\"%s", double(h), b, b,
                              h == 7 && b == 3 ? 0.0 : m, a, b, b, eol);
            s += line;
        }
    }
    return s;
}

// Numbers and near-numbers that test the grammar's every turn.
const char* const kTokens[] = {
    "1", "-1", "+1", "12", "-32768", "32767", "32768", "-32769", "000000000000000032767", "0",
    "-0", "1.0", "49.0", ".5", "5.", "-.5", "+.5e-3", ".", "-", "+", "-.", "1e5", "1E+05", "1e-05",
    "1e", "1e+", "1e-", "1.5e3", "1.5.3", "1e5e5", "1e5.5", "1.e2", "--1", "1-", "1+1", "0x10", "inf",
    "nan", "3.4028234e38", "3.5e38", "1e39", "9.9e37", "1e-50", "-1e-50", "1e-40", "1e999999999999",
    "1e-999999999999", "1.000000059604644775390625", "1.000000059604644775390626",
    "12345678901234567890123456789012345678901", "0.000000000000000000000000000000000000000000001",
    "9.831120E+01", "-161.00", "3.971952E+01", "1.0E+001", "2.5E-003", "7e+2", "e5", ".e5", "x",
    "\"NAME\"", "", "1,2", "5a", "12345678", "123456789", "-00012", "+00012",
    "340282346638528859811704183484516925440", "340282356779733661637539395458142568448",
    "1234567890123456789012345678901234567890", "99999999999999999999999999999999999999",
    "3.40282357e38", "34028235.7e31", "0.00000000000000000000000000000000000000034028236e77",
    "9e038", "4E+038", "3.4e+0038", "1e+9", "1.00000005", "0.100000005e1", "1677721.75", "9999999e10",
    "9999999e11", "1234567e-10", "1234567e-11", "1:2", "3/4", "9:", ":", "/5", "1d5", "1D5", "1f5", "1*2",
    "1`5", "1\xb0" "5", "\xff" "1", "1e\xe5" "5"};
const char* const kSeparators[] = {",", ",", ",", ",", ",", ",", " ,", ", ", ",\n", ",,", ";", "\n", "\r\n", ",\r\n ", ""};

// Records of random fields and separators, with blank lines, CRLF, names and long lines.
std::string randomRecords(uint32_t seed, int lines) {
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    std::string s = "title line\nheader 2\nheader 3\nheader 4\nheader 5\n";
    for (int l = 0; l < lines; ++l) {
        int fields = 1 + static_cast<int>(pick(7));
        bool clean = pick(3) == 0;  // a well-formed record, as most lines of a study are
        for (int k = 0; k < fields; ++k) {
            const char* tok = clean ? kTokens[pick(14) + 10] : kTokens[pick(std::size(kTokens))];
            if (pick(3) == 0) s += std::string(pick(9), pick(4) ? ' ' : '\t');  // a padded field
            s += tok;
            if (k + 1 < fields) s += clean ? "," : kSeparators[pick(std::size(kSeparators))];
        }
        switch (pick(8)) {
            case 0: s += "\r\n"; break;
            case 1: s += ",\"BUS A\",\"BUS B\"\n"; break;
            case 2: s += "," + std::string(60 + pick(220), 'x') + "\n"; break;  // beyond every limit
            case 3: s += "\n\n  \n"; break;
            case 4: s += " \t\n"; break;
            default: s += ",\"LOAD 12\"\n"; break;
        }
    }
    if (pick(2)) s += "1.0,2,3";  // a last record without a line end
    return s;
}

class TextInputEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = harness::makeScratchDir("zv-equiv-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        plat::tf_set_block_size(0, 0);
        plat::tf_use_wide_window(true);
        data_type = 0;
        szDataFileName[0] = '\0';
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& content, const std::string& name) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Every script, every way of reading, every block size: the stream's transcript must be
    // the plain one.
    void compareStreams(const std::string& what, const std::string& content) {
        std::string path = write(content, "in.csv");
        for (const Script& s : kScripts) {
            const std::string text = plainTranscript(content, s, true);
            const std::string flags = plainTranscript(content, s, false);
            for (auto [readSize, capacity] : kBlocks) {
                plat::tf_set_block_size(readSize, capacity);
                for (bool wide : {true, false}) {
                    if (!plat::tf_use_wide_window(wide)) continue;  // not on this processor
                    for (Way way : {Way::Scanf, Way::Record, Way::RecordAndSkip}) {
                        std::string got = streamTranscript(path, s, way);
                        const std::string& want = way == Way::RecordAndSkip ? flags : text;
                        if (got != want) {
                            ADD_FAILURE() << what << ", " << s.name << ", blocks " << readSize << "/" << capacity
                                          << (wide ? ", wide" : ", narrow") << ", way " << static_cast<int>(way)
                                          << ": " << firstDifference(got, want);
                            plat::tf_set_block_size(0, 0);
                            plat::tf_use_wide_window(true);
                            return;
                        }
                    }
                }
            }
            plat::tf_set_block_size(0, 0);
            plat::tf_use_wide_window(true);
        }
    }
    std::string dir_;
};

// The solution files among the fixtures and examples (`make run` starts the window in examples/,
// so a chart file may stand there too).
std::vector<std::string> fixtureFiles() {
    std::vector<std::string> out;
    for (const char* dir : {ZV_TEST_DATA, ZV_SOURCE_DIR "/examples"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == ".csv") out.push_back(e.path().string());
    return out;
}

TEST_F(TextInputEquivalence, Fixtures) {
    auto files = fixtureFiles();
    ASSERT_GE(files.size(), 6u);
    for (const auto& f : files) compareStreams(f, readFile(f));
}

TEST_F(TextInputEquivalence, GeneratedStudies) {
    for (int kind : {1, 2, 3})
        for (bool crlf : {false, true})
            for (bool padded : {false, true})
                compareStreams("generated kind " + std::to_string(kind) + (crlf ? " CRLF" : "") +
                                   (padded ? " padded" : ""),
                               realisticStudy(kind, 40, 9, crlf, 7u + static_cast<uint32_t>(kind), padded));
}

// Records whose fields are padded with 0 to 15 blanks (or a tab and blanks), so the record's end
// sweeps over the last position the fast path's window trusts, and fields padded in ways the
// general path alone reads (white space after a number, a line end in the padding).
TEST_F(TextInputEquivalence, PaddedFields) {
    std::string content = "t\nh\nh\nh\nh\n";
    const char* fields[] = {"5.0", "12", "3.1400E+00", "-41.20", "1.2300E+01", "45.00"};
    for (int width = 0; width <= 15; ++width) {
        for (const char* pad : {" ", "\t", " \t"}) {
            for (int padded = 0; padded < 7; ++padded) {  // field k alone, or all of them (6)
                for (int k = 0; k < 6; ++k) {
                    if (padded == 6 || padded == k)
                        for (int i = 0; i < width; ++i) content += pad;
                    content += fields[k];
                    if (k < 5) content += ",";
                }
                content += ",\"NAME\"\n";
            }
        }
    }
    for (const char* odd : {"5.0 ,12,3.5,4.5,5.5,6.5\n", "5.0,\n 12,3.5,4.5,5.5,6.5\n", "5.0,12,\v3.5,4.5,5.5,6.5\n",
                            "5.0,12,  ,4.5,5.5,6.5\n", "5.0,12,- 3.5,4.5,5.5,6.5\n", "   \n", " \t ,1,2,3,4,5\n",
                            "5.0,12,3.5,4.5,5.5,  \n6.5,\"N\"\n", "5.0,12,3.5,4.5,5.5,\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t7\n"})
        content += odd;
    compareStreams("padded fields", content);
}

TEST_F(TextInputEquivalence, RandomRecords) {
    for (uint32_t seed = 1; seed <= 16; ++seed) compareStreams("seed " + std::to_string(seed), randomRecords(seed, 300));
}

// Each token alone in each field of a record that is otherwise whole, its fields bare or padded,
// so every field position meets every token in the window of the fast path.
TEST_F(TextInputEquivalence, EveryTokenInEveryField) {
    std::string content = "t\nh\nh\nh\nh\n";
    const char* good[] = {"1.0", "12", "9.831120E+01", "-161.00", "3.971952E+01", "-3.61"};
    for (const char* tok : kTokens) {
        for (int k = 0; k < 12; ++k) {
            for (int j = 0; j < 6; ++j) {
                if (k >= 6) content += "  ";
                content += j == k % 6 ? tok : good[j];
                if (j < 5) content += ",";
            }
            content += ",\"NAME\"\n";
        }
    }
    compareStreams("every token", content);
}

// Every string of up to seven characters made of a digit, a point, an exponent mark, a sign, a
// comma and a blank, as the first field of a record and as its last: the window's checks of the grammar on
// masks must agree with the plain reading on each.
TEST_F(TextInputEquivalence, ShortStringsExhaustively) {
    const char alphabet[] = {'1', '.', 'e', '-', ',', ' '};
    std::string first = "t\n", last = "t\n";
    std::vector<std::string> words = {""};
    for (int len = 1; len <= 7; ++len) {
        std::vector<std::string> longer;
        for (const auto& w : words)
            for (char c : alphabet) longer.push_back(w + c);
        for (const auto& w : longer) {
            first += w + ",12,3.5,\"N\"\n";
            last += "1.5,12," + w + "\n";
        }
        words = longer;
    }
    const Script scripts[] = {{"first", 1, 254, "%f,%d,%e", 80}, {"last", 1, 254, "%f,%d,%e", 80}};
    for (int k = 0; k < 2; ++k) {
        const std::string& content = k == 0 ? first : last;
        std::string path = write(content, "in.csv");
        const std::string want = plainTranscript(content, scripts[k], false);
        for (bool wide : {true, false}) {
            if (!plat::tf_use_wide_window(wide)) continue;
            std::string got = streamTranscript(path, scripts[k], Way::RecordAndSkip);
            EXPECT_TRUE(got == want) << scripts[k].name << (wide ? ", wide: " : ", narrow: ")
                                     << firstDifference(got, want);
        }
        plat::tf_use_wide_window(true);
    }
}

// Records whose rest of line is just within, at and just beyond each read limit, so a line read
// either takes the line end or leaves it for the next read. Their numbers suit every pattern:
// bus (or from-bus) 12, to-bus 13.
std::string restAtTheLimits() {
    std::string content = "t\nh\nh\nh\nh\n";
    for (int limit : {50, 80, 132, 254}) {
        for (int rest = limit - 3; rest <= limit + 2; ++rest) {
            content += "1.0,12,13,1,9.831120E+01,-161.00,3.971952E+01,-3.61";
            content += "," + std::string(static_cast<size_t>(rest - 2), 'r') + "\n";
            content += "2.0,12,13,2,3.5,4.5,\"" + std::string(static_cast<size_t>(rest - 4), 's') + "\"\n";
            // What a read of the rest leaves is read as the next record: here one of bus 12.
            content += "3.0,12,13,3,1.5,2.5," + std::string(static_cast<size_t>(rest - 3), 'q') +
                       "4.0,12,13,4,7.5,8.5,\"TAIL\"\n";
        }
    }
    return content;
}

TEST_F(TextInputEquivalence, RestOfLineAtTheReadLimits) { compareStreams("rest at the limits", restAtTheLimits()); }

// ---------------------------------------------------------------------------------------------
// The readers against their straightforward form over the plain reading: the same lists, the
// same description line.

std::string quotedPiece(const std::string& rest, int piece) {
    char name[64];
    GetQuotedPiece(rest.c_str(), piece, name, 14);
    return name;
}

std::string fmt(float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", std::bit_cast<uint32_t>(v));
    return b;
}

float realOf(const std::vector<std::string>& v, size_t k) {
    return k < v.size() ? std::bit_cast<float>(static_cast<uint32_t>(std::stoul(v[k].substr(1), nullptr, 16))) : 0.0f;
}
int16_t intOf(const std::vector<std::string>& v, size_t k) {
    return k < v.size() ? static_cast<int16_t>(std::stoi(v[k].substr(1))) : 0;
}

std::string title(const std::string& line) { return line.substr(0, 132); }

// ReadVoltagePlotList, then ReadHarmList of every bus quantity it gives.
std::string plainVoltage(const std::string& raw, std::string* desc, std::vector<std::pair<int16_t, char>>* keys) {
    Plain in(raw);
    std::string line, rest;
    bool got = in.gets(254, &line);
    *desc = got ? title(line) : "";
    for (int i = 0; i < 3; ++i) in.gets(254, &line);
    std::vector<std::string> list, v;
    bool ok = true;
    while (!in.eof()) {
        int n = in.scan("%f,%d,%e,%f,%e,%f", &v);
        if (!in.gets(80, &rest)) rest.clear();
        if (n == EOF) break;
        if (n < 6) {
            ok = false;
            break;
        }
        if (realOf(v, 0) != 1.0f) continue;
        std::string name = quotedPiece(rest, 2);
        list.push_back(std::to_string(intOf(v, 1)) + " v " + name);
        keys->push_back({intOf(v, 1), 'v'});
        if (realOf(v, 4) != 0.0f) {
            list.push_back(std::to_string(intOf(v, 1)) + " i " + name);
            keys->push_back({intOf(v, 1), 'i'});
        }
    }
    if (!ok) {
        list.clear();
        keys->clear();
    }
    std::string out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out += *it + "\n";
    return out;
}

std::string plainHarmonics(const std::string& raw, int16_t bus, char type) {
    Plain in(raw);
    std::string line;
    for (int i = 0; i < 4; ++i) in.gets(254, &line);
    std::vector<std::string> v, list;
    while (!in.eof()) {
        int n = in.scan("%f,%d,%e,%f,%e,%f", &v);
        in.gets(80, &line);
        if (n == EOF) break;
        if (n < 6 || intOf(v, 1) != bus) continue;
        float mag = type == 'i' ? realOf(v, 4) : realOf(v, 2);
        float ang = type == 'i' ? realOf(v, 5) : realOf(v, 3);
        list.push_back(fmt(realOf(v, 0)) + " " + fmt(static_cast<float>(mag / 100.0)) + " " + fmt(ang));
    }
    std::string out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out += *it + "\n";
    return out;
}

// A branch or bus pair: from, to and circuit (0 for a bus pair).
struct BranchKey {
    int16_t from, to, circuit;
};

std::string plainBranches(const std::string& raw, int kind, std::string* desc, std::vector<BranchKey>* keys) {
    Plain in(raw);
    std::string line, rest;
    bool got = in.gets(254, &line);
    *desc = got ? title(line) : "";
    for (int i = 0; i < (kind == 3 ? 4 : 3); ++i) in.gets(254, &line);
    std::vector<std::string> v, list;
    float first = 0.0f;
    for (;;) {
        int n = in.scan(kind == 3 ? "%f,%d,%d,%g,%f" : "%f,%d,%d,%d,%f", &v);
        if (!in.gets(50, &rest)) rest.clear();
        if (n == EOF) break;
        if (n < 5) {
            list.clear();
            keys->clear();
            break;
        }
        if (first == 0.0f) first = realOf(v, 0);
        if (realOf(v, 0) != first) break;
        list.push_back(std::to_string(intOf(v, 1)) + " " + std::to_string(intOf(v, 2)) + " " + quotedPiece(rest, 2) +
                       "|" + quotedPiece(rest, 4));
        keys->push_back({intOf(v, 1), intOf(v, 2), kind == 3 ? int16_t(0) : intOf(v, 3)});
    }
    std::string out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out += *it + "\n";
    return out;
}

std::string plainBranchHarmonics(const std::string& raw, int kind, const BranchKey& key) {
    Plain in(raw);
    std::string line;
    for (int i = 0; i < (kind == 3 ? 5 : 4); ++i) in.gets(kind == 3 ? 254 : 132, &line);
    std::vector<std::string> v, list;
    while (!in.eof()) {
        int n = in.scan(kind == 3 ? "%f,%d,%d,%g,%f" : "%f,%d,%d,%d,%g,%f", &v);
        in.gets(kind == 3 ? 50 : 132, &line);
        if (n == EOF) break;
        size_t mag = kind == 3 ? 3 : 4;  // the circuit stands before the magnitude of a branch
        if (n < static_cast<int>(mag) + 2 || intOf(v, 1) != key.from || intOf(v, 2) != key.to) continue;
        if (kind != 3 && intOf(v, 3) != key.circuit) continue;
        if (kind == 3 && !(static_cast<double>(realOf(v, 3)) > 1.0e-7)) return "<null>\n";
        list.push_back(fmt(realOf(v, 0)) + " " + fmt(realOf(v, mag)) + " " + fmt(realOf(v, mag + 1)));
    }
    std::string out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out += *it + "\n";
    return out;
}

std::string harmonics(HarmRecStructure* l) {
    std::string out;
    for (HarmRecStructure* r = l; r; r = r->next)
        out += fmt(r->iOrder) + " " + fmt(r->fMag) + " " + fmt(r->fAngDeg) + "\n";
    DestroyHarmList(l);
    return out;
}

class ReadersEquivalence : public TextInputEquivalence {
protected:
    void use(const std::string& content, int kind) {
        std::string path = write(content, "data.csv");
        ASSERT_LT(path.size(), sizeof szDataFileName);
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
        data_type = static_cast<int16_t>(kind);
    }
    // The bus voltage readers: the list, the description, every quantity's harmonics.
    void compareVoltage(const std::string& what, const std::string& content) {
        SCOPED_TRACE(what);
        use(content, 2);
        std::string desc;
        std::vector<std::pair<int16_t, char>> keys;
        std::string want = plainVoltage(content, &desc, &keys);
        PlotRecStructure* list = ReadVoltagePlotList();
        std::string got;
        for (PlotRecStructure* r = list; r; r = r->next)
            got += std::to_string(r->BusNo) + " " + r->PlotType + " " + r->BusName + "\n";
        DestroyPlotList(list);
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::string(szDataFileDesc), desc);
        keys.push_back({-1, 'v'});  // a bus the file does not hold
        keys.push_back({12, 'v'});
        keys.push_back({12, 'i'});
        for (size_t k = keys.size() - 1; k < keys.size(); k -= 1 + keys.size() / 40) {
            PlotRecStructure plot{};
            plot.BusNo = keys[k].first;
            plot.PlotType = keys[k].second;
            EXPECT_EQ(harmonics(ReadHarmList(&plot)), plainHarmonics(content, plot.BusNo, plot.PlotType))
                << "bus " << plot.BusNo << plot.PlotType;
        }
    }
    // The branch or bus-pair readers: the list, the description, every pair's harmonics.
    void compareBranches(const std::string& what, const std::string& content, int kind) {
        SCOPED_TRACE(what);
        use(content, kind);
        std::string desc;
        std::vector<BranchKey> keys;
        std::string want = plainBranches(content, kind, &desc, &keys);
        I_RecStructure* list = read_isl_list(nullptr);
        std::string got;
        for (I_RecStructure* r = list; r; r = r->next)
            got += std::to_string(r->from_BusNo) + " " + std::to_string(r->to_BusNo) + " " + r->from_BusName + "|" +
                   r->to_BusName + "\n";
        destroy_isl_buslist(list);
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::string(szDataFileDesc), desc);
        keys.push_back({-1, -1, 0});
        keys.push_back({12, 13, 1});
        for (size_t k = keys.size() - 1; k < keys.size(); k -= 1 + keys.size() / 40) {
            I_RecStructure plot{};
            plot.from_BusNo = keys[k].from;
            plot.to_BusNo = keys[k].to;
            plot.Circuit = keys[k].circuit;
            HarmRecStructure* l = kind == 3 ? z_ReadHarmList(&plot) : i_ReadHarmList(&plot);
            std::string g = kind == 3 && !l ? "<null>\n" : harmonics(l);
            std::string w = plainBranchHarmonics(content, kind, keys[k]);
            if (kind == 3 && w.empty()) w = "<null>\n";  // an empty list is null too
            EXPECT_EQ(g, w) << "pair " << plot.from_BusNo << "," << plot.to_BusNo << " circuit " << plot.Circuit;
        }
    }
};

TEST_F(ReadersEquivalence, FixturesAndGeneratedStudies) {
    for (const auto& f : fixtureFiles()) {
        std::string content = readFile(f);
        if (f.find("vsoln") != std::string::npos) compareVoltage(f, content);
        if (f.find("isoln") != std::string::npos) compareBranches(f, content, 1);
        if (f.find("zsoln") != std::string::npos) compareBranches(f, content, 3);
    }
    for (bool crlf : {false, true}) {
        for (bool padded : {false, true}) {
            const char* what = padded ? "generated, padded" : "generated";
            compareVoltage(what, realisticStudy(2, 60, 12, crlf, 3, padded));
            compareBranches(what, realisticStudy(1, 60, 12, crlf, 4, padded), 1);
            compareBranches(what, realisticStudy(3, 60, 12, crlf, 5, padded), 3);
        }
    }
}

TEST_F(ReadersEquivalence, RestOfLineAtTheReadLimits) {
    compareVoltage("rest at the limits", restAtTheLimits());
    compareBranches("rest at the limits", restAtTheLimits(), 1);
    compareBranches("rest at the limits", restAtTheLimits(), 3);
}

TEST_F(ReadersEquivalence, RandomRecords) {
    for (uint32_t seed = 100; seed < 112; ++seed) {
        std::string content = randomRecords(seed, 200);
        compareVoltage("seed " + std::to_string(seed), content);
        compareBranches("seed " + std::to_string(seed), content, 1);
        compareBranches("seed " + std::to_string(seed), content, 3);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The readers over a file's index: what a reader of one key reads from the chunks that the whole
// pass indexed is what the whole pass reads, for every study and for a file changed after it was
// indexed.

namespace {

// Waits until a change made after now would show in a file's change time: the index trusts no
// file changed within two ticks of the clock before its pass.
void settle() { usleep(30000); }

// The file's modification and access times, to put back after a change.
struct Times {
    struct timespec t[2];
};
Times timesOf(const std::string& path) {
    struct stat st;
    Times x{};
    if (stat(path.c_str(), &st) == 0) {
        x.t[0] = st.st_atim;
        x.t[1] = st.st_mtim;
    }
    return x;
}

class IndexedReaders : public ReadersEquivalence {
protected:
    void TearDown() override {
        plat::tf_set_index_chunk(0);
        plat::tf_index_forget();
        ReadersEquivalence::TearDown();
    }
    // The keys a kind's list reading gives, and a key no file holds.
    std::vector<BranchKey> keysOf(const std::string& content, int kind) {
        std::string desc;
        std::vector<BranchKey> keys;
        if (kind == 2) {
            std::vector<std::pair<int16_t, char>> buses;
            plainVoltage(content, &desc, &buses);
            for (auto [bus, type] : buses) keys.push_back({bus, static_cast<int16_t>(type), 0});
        } else {
            plainBranches(content, kind, &desc, &keys);
        }
        keys.push_back({-1, 'v', 0});
        return keys;
    }
    std::string read(int kind, const BranchKey& k) {
        if (kind == 2) {
            PlotRecStructure plot{};
            plot.BusNo = k.from;
            plot.PlotType = static_cast<char>(k.to);
            return harmonics(ReadHarmList(&plot));
        }
        I_RecStructure plot{};
        plot.from_BusNo = k.from;
        plot.to_BusNo = k.to;
        plot.Circuit = k.circuit;
        HarmRecStructure* l = kind == 3 ? z_ReadHarmList(&plot) : i_ReadHarmList(&plot);
        return kind == 3 && !l ? "<null>\n" : harmonics(l);
    }
    std::string plain(const std::string& content, int kind, const BranchKey& k) {
        if (kind == 2) return plainHarmonics(content, k.from, static_cast<char>(k.to));
        std::string w = plainBranchHarmonics(content, kind, k);
        return kind == 3 && w.empty() ? "<null>\n" : w;
    }
    // The pass over the whole file that indexes it: Open's bus list for a bus file, the first
    // harmonic read of a branch or pair file.
    void indexingPass(int kind, const std::string& content) {
        if (kind == 2) {
            DestroyPlotList(ReadVoltagePlotList());
        } else {
            auto keys = keysOf(content, kind);
            read(kind, keys.front());
        }
    }
    // Every key of the file at `path` read as `kind` after its indexing pass, against the plain
    // reading; whether the reads went by the index, and the share of the file they read.
    struct Outcome {
        bool indexed = false;
        double share = 0;
    };
    Outcome compareIndexed(const std::string& what, const std::string& path, const std::string& content, int kind) {
        SCOPED_TRACE(what + " as kind " + std::to_string(kind));
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
        data_type = static_cast<int16_t>(kind);
        indexingPass(kind, content);
        Outcome o;
        o.indexed = plat::tf_index_held(path.c_str(), kind);
        auto keys = keysOf(content, kind);
        plat::TextIndexStats before = plat::tf_index_stats();
        for (size_t k = keys.size() - 1; k < keys.size(); k -= 1 + keys.size() / 60)
            EXPECT_EQ(read(kind, keys[k]), plain(content, kind, keys[k]))
                << "key " << keys[k].from << "," << keys[k].to << "," << keys[k].circuit;
        plat::TextIndexStats after = plat::tf_index_stats();
        size_t reads = (keys.size() - 1) / (1 + keys.size() / 60) + 1;
        if (o.indexed) {
            EXPECT_EQ(after.keyedOpens - before.keyedOpens, reads) << "every read after the pass goes by the index";
            o.share = static_cast<double>(after.keyedBytes - before.keyedBytes) / static_cast<double>(reads) /
                      static_cast<double>(std::max<size_t>(content.size(), 1));
        }
        plat::tf_index_forget();
        return o;
    }
};

// Every fixture and example as every kind, the generated studies of every kind and layout (ours and
// the benchmark's generator's), at chunks of 64 bytes, 512 and the default, and small blocks.
TEST_F(IndexedReaders, EveryStudyReadByItsChunksAsByTheWholeFile) {
    for (const auto& f : fixtureFiles()) {
        std::string content = readFile(f);
        for (int kind : {1, 2, 3})
            for (size_t chunk : {64, 0}) {
                plat::tf_set_index_chunk(chunk);
                compareIndexed(f, f, content, kind);
            }
    }
    std::vector<std::pair<std::string, int>> studies;
    for (int kind : {1, 2, 3})
        for (bool crlf : {false, true})
            for (bool padded : {false, true})
                studies.push_back({realisticStudy(kind, 60, 12, crlf, 20u + static_cast<uint32_t>(kind), padded), kind});
    const char* kinds[] = {"", "isoln", "vsoln", "zsoln"};
    for (int kind : {1, 2, 3}) {
        for (const char* layout : {"bare", "padded"}) {
            std::string out = dir_ + "/gen.csv";
            std::string command = std::string(ZV_BINARY_DIR "/zavrikon-gen ") + kinds[kind] + " 0.05 " + out + " " + layout + " 7";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            studies.push_back({readFile(out), kind});
        }
    }
    for (size_t s = 0; s < studies.size(); ++s) {
        const auto& [content, kind] = studies[s];
        std::string path = write(content, "study" + std::to_string(s) + ".csv");
        settle();
        for (auto [readSize, capacity] : {kBlocks[0], kBlocks[2]}) {
            plat::tf_set_block_size(readSize, capacity);
            for (size_t chunk : {64, 512, 0}) {
                plat::tf_set_index_chunk(chunk);
                Outcome o = compareIndexed("study " + std::to_string(s) + " chunk " + std::to_string(chunk), path,
                                           content, kind);
                EXPECT_TRUE(o.indexed) << "study " << s << ": a generated study is read whole, record by record";
                if (chunk == 64) {
                    EXPECT_LT(o.share, 0.25) << "study " << s << ": a key's chunks are a small part";
                }
            }
        }
        plat::tf_set_block_size(0, 0);
    }
}

// A file with one record that a whole pass reads otherwise than whole keeps no index: its readers
// read it whole every time, and give what they give today. A record whose fields stand on two
// lines is read whole, from where it starts, and so is indexed.
TEST_F(IndexedReaders, OneIrregularRecordLeavesTheFileUnindexed) {
    const std::string base = realisticStudy(2, 30, 6, false, 5, true);
    const size_t at = base.find("\n  3.0,") + 1;  // a record in the middle
    const struct {
        const char* what;
        std::string content;
        bool indexed;
    } cases[] = {
        {"as written", base, true},
        {"a record on two lines", base.substr(0, at) + "  3.0,\n" + base.substr(at + 6), true},
        {"a number that does not convert", base.substr(0, at) + "  3.x" + base.substr(at + 5), false},
        {"a rest of line beyond its read", base.substr(0, at) + base.substr(at, base.find('\n', at) - at) +
                                               std::string(90, ' ') + base.substr(base.find('\n', at)),
         false},
        {"a record cut short at the end", base + "  7.0,     1, 1.0", false},
        {"blank lines between records", base.substr(0, at) + "\n   \n" + base.substr(at), true},
        {"the last record without its line end", base.substr(0, base.size() - 1), true},
    };
    for (const auto& c : cases) {
        std::string path = write(c.content, std::string("irregular.csv"));
        settle();
        plat::tf_set_index_chunk(256);
        Outcome o = compareIndexed(c.what, path, c.content, 2);
        EXPECT_EQ(o.indexed, c.indexed) << c.what;
    }
}

// A file changed after its index was made, in each way a file changes between two Adds: the next
// read finds it changed and reads it whole, giving what the changed file holds.
TEST_F(IndexedReaders, AFileChangedAfterItsIndexingIsReadWholeAgain) {
    const std::string base = realisticStudy(2, 200, 12, false, 11, true);
    const std::string path = dir_ + "/changing.csv";
    const BranchKey bus12{12, 'v', 0};
    // Bus 12's record of order 6, somewhere in the middle of the file.
    const size_t mid = base.find("\n  6.0,    12,") + 1;
    ASSERT_NE(mid, std::string::npos + 1);
    auto sameSizeEdit = [&](std::string s) {  // a digit of the record's magnitude changed
        size_t digit = s.find('E', mid) - 2;
        s[digit] = s[digit] == '9' ? '1' : static_cast<char>(s[digit] + 1);
        return s;
    };
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> change;  // writes the change, returns the content
    } cases[] = {
        {"appended", [&](const std::string& p) {
             std::string more = "  13.0,    12, 1.2345E+00,   10.00, 0.0000E+00,    0.00,\"BUS 12  \"\n";
             std::ofstream(p, std::ios::binary | std::ios::app) << more;
             return base + more;
         }},
        {"truncated", [&](const std::string& p) {
             std::string cut = base.substr(0, base.find('\n', mid) + 1);
             EXPECT_EQ(truncate(p.c_str(), static_cast<off_t>(cut.size())), 0);
             return cut;
         }},
        {"rewritten in place, its size and times kept", [&](const std::string& p) {
             Times before = timesOf(p);
             std::string s = sameSizeEdit(base);
             std::ofstream(p, std::ios::binary | std::ios::in | std::ios::out) << s;
             EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), before.t, 0), 0);
             return s;
         }},
        {"replaced by rename, its size and times kept", [&](const std::string& p) {
             Times before = timesOf(p);
             std::string s = sameSizeEdit(base);
             std::ofstream(p + ".new", std::ios::binary) << s;
             EXPECT_EQ(utimensat(AT_FDCWD, (p + ".new").c_str(), before.t, 0), 0);
             EXPECT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
             return s;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << base;
        settle();
        std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
        data_type = 2;
        plat::tf_set_index_chunk(512);
        DestroyPlotList(ReadVoltagePlotList());
        ASSERT_TRUE(plat::tf_index_held(path.c_str(), 2));
        EXPECT_EQ(read(2, bus12), plain(base, 2, bus12));
        uint64_t refused = plat::tf_index_stats().refused;
        std::string changed = c.change(path);
        ASSERT_NE(plain(changed, 2, bus12), plain(base, 2, bus12)) << "the change reaches bus 12";
        EXPECT_EQ(read(2, bus12), plain(changed, 2, bus12));
        EXPECT_EQ(plat::tf_index_stats().refused, refused + 1) << "the index was found out of date";
        plat::tf_index_forget();
    }
}

}  // namespace
