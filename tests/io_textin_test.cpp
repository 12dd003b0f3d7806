// The text-mode input stream: the number grammar, line reads, text mode and block boundaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "win16.h"
#include "harness.h"

namespace {

// Feeds files written byte for byte to the text-mode stream and compares the count a read returns,
// the values it stores and the text it leaves behind. Table cases run through write, tf_open, a
// scan or line reads, and tf_close. The block size and the choice of window are set in plat apart
// from any one stream, so they outlast the stream that used them. TearDown puts the block size
// back; the whole-number test puts back the window itself.
class TextInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = harness::makeScratchDir("zv-textinput-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        plat::tf_set_block_size(0, 0);
        // The error_code form reports through ec instead of throwing, so a scratch folder that
        // cannot be removed does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& content, const std::string& name = "in.txt") {
        std::string path = dir_ + "/" + name;
        // Binary mode keeps "\r\n" as the case spells it. The temporary stream is destroyed at the
        // end of this statement, so the content is flushed and the file closed before the caller
        // opens it. A second write under the same name replaces the first.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

// Everything left in the stream, read with line reads.
std::string rest(TFILE* f) {
    std::string out;
    // The size limits one piece, not the line: a longer line arrives in pieces of at most 63
    // characters, joined again in out. The stream is drained afterwards, so this has to be the
    // last check before the close.
    char buf[64];
    while (tf_gets(buf, sizeof buf, f)) out += buf;
    return out;
}

// Slots for up to six conversions, passed with the types the pattern's letters ask for.
struct Slots {
    // No case expects -111, so a slot still holding it was not written. Conversion k uses f[k] or
    // i[k], never both, which lets one index serve the two arrays.
    float f[6] = {-111, -111, -111, -111, -111, -111};
    int16_t i[6] = {-111, -111, -111, -111, -111, -111};
};

// The letters are known only at run time, but a variadic call needs its argument types at compile
// time. Each step therefore adds one pointer of the type its letter asks for and recurses. With
// kinds "fd", step 0 adds &s.f[0], step 1 adds &s.i[1], and step 2 finds no letter left and makes
// the call.
template <typename... P>
int scanInto(TFILE* f, const char* pattern, const std::string& kinds, size_t k, Slots& s, P... ptrs) {
    // Both branches are instantiated whatever the letters are, so a compile-time bound must end
    // the recursion. It matches the size of Slots: a pattern may store at most six numbers.
    if constexpr (sizeof...(P) < 6) {
        if (k < kinds.size()) {
            if (kinds[k] == 'f') return scanInto(f, pattern, kinds, k + 1, s, ptrs..., &s.f[k]);
            return scanInto(f, pattern, kinds, k + 1, s, ptrs..., &s.i[k]);
        }
    }
    return tf_scanf(f, pattern, ptrs...);
}

// The letters of the stored conversions of a pattern: 'f' for a float, 'd' for an int16_t.
std::string kindsOf(const std::string& pattern) {
    // "%f,%*d,%f" gives "ff": a suppressed conversion takes no pointer, and a letter for it would
    // shift the pointers after it. The letter must follow the % directly, as no width is parsed.
    std::string k;
    for (size_t p = 0; p + 1 < pattern.size(); ++p) {
        if (pattern[p] != '%') continue;
        if (pattern[p + 1] == '*') {
            ++p;
            continue;
        }
        char c = pattern[p + 1];
        k += (c == 'd' || c == 'i') ? 'd' : 'f';
    }
    return k;
}

// This is 1 + 2^-23. The tie case in the table is 1 + 2^-24, exactly halfway between 1 and this
// value, and goes to 1 because its last mantissa bit is even.
const float kOneUlpAboveOne = std::nextafter(1.0f, 2.0f);

TEST_F(TextInput, GrammarOfRecordReads) {
    struct Case {
        const char* name;
        std::string input;
        const char* pattern;
        int result;
        // A double holds each int16_t and float exactly, so one list serves both kinds and is
        // narrowed again at the comparison. Its length is the result, or 0 when the result is EOF.
        std::vector<double> values;  // the stored values, in order
        std::string left;            // what the stream holds after the read
    };
    // The text left shows where a read stopped. In "1e+,2" the exponent has no digits, so the
    // number is just "1"; the pattern's comma then meets "e", and the read ends with count 1 and
    // "e+,2" still in the stream.
    const std::vector<Case> cases = {
        // Reals
        {"plain", "12.5", "%f", 1, {12.5}, ""},
        {"minus", "-3", "%f", 1, {-3}, ""},
        {"plus, line end left", "+7.25\n", "%f", 1, {7.25}, "\n"},
        {"fraction only", ".5,", "%f", 1, {0.5}, ","},
        {"point without fraction", "5.,1", "%f,%f", 2, {5, 1}, ""},
        {"exponent", "2E3 ", "%e", 1, {2000}, " "},
        {"signed exponent with fraction only", "+.5e-3 x", "%g", 1, {5e-4}, " x"},
        {"1e then a comma is the real 1", "1e,2", "%f,%f", 1, {1}, "e,2"},
        {"1e+ then a comma is the real 1", "1e+,2", "%f,%f", 1, {1}, "e+,2"},
        {"point alone", ".,1", "%f", 0, {}, ".,1"},
        {"sign alone", "-,1", "%f", 0, {}, "-,1"},
        {"sign and point", "-.e5", "%f", 0, {}, "-.e5"},
        {"inf refused", "inf", "%f", 0, {}, "inf"},
        {"signed infinity refused", "-Infinity,1", "%f", 0, {}, "-Infinity,1"},
        {"nan refused", "nan", "%e", 0, {}, "nan"},
        {"hex is a zero and a letter", "0x1p3", "%f", 1, {0}, "x1p3"},
        {"hex breaks the record", "0x10,1", "%f,%f", 1, {0}, "x10,1"},
        {"largest float", "3.4028234e38", "%f", 1, {3.4028234e38f}, ""},
        {"float overflow fails", "3.5e38,1", "%f", 0, {}, "3.5e38,1"},
        {"negative overflow fails", "-1e39", "%f", 0, {}, "-1e39"},
        {"overflow of many digits", "1" + std::string(60, '0') + "e-10", "%f", 0, {},
         "1" + std::string(60, '0') + "e-10"},
        {"underflow is zero", "1e-50", "%f", 1, {0}, ""},
        {"subnormal kept", "1e-40", "%f", 1, {1e-40f}, ""},
        {"huge exponent overflows", "1e999999999999999999", "%f", 0, {}, "1e999999999999999999"},
        {"tie rounds to even", "1.000000059604644775390625", "%f", 1, {1.0}, ""},
        {"just above the tie rounds up", "1.000000059604644775390626", "%f", 1, {kOneUlpAboveOne},
         ""},
        {"long mantissa", "0.1000000000000000000000000000000000000001", "%f", 1, {0.1f}, ""},
        // Integers
        {"largest int", "32767", "%d", 1, {32767}, ""},
        {"smallest int", "-32768", "%d", 1, {-32768}, ""},
        {"one above 16 bits fails", "32768,", "%d", 0, {}, "32768,"},
        {"one below 16 bits fails", "-32769", "%d", 0, {}, "-32769"},
        {"never wraps", "70000", "%d", 0, {}, "70000"},
        {"plus sign and zeros", "+0012", "%d", 1, {12}, ""},
        {"decimal point ends an integer", "3.5,4", "%d,%d", 1, {3}, ".5,4"},
        {"exponent ends an integer", "12e3", "%d", 1, {12}, "e3"},
        {"%i is decimal", "010", "%i", 1, {10}, ""},
        {"%i takes no hex", "0x1A", "%i", 1, {0}, "x1A"},
        {"sign alone is no integer", "+ 5", "%d", 0, {}, "+ 5"},
        // White space, literals, text mode
        {"blanks and line ends before a number", " \t\n\n  4.5", "%f", 1, {4.5}, ""},
        {"blanks before every number", "1, \n 2,\t3", "%f,%d,%f", 3, {1, 2, 3}, ""},
        {"blank before a comma", "1 ,2", "%f,%f", 1, {1}, " ,2"},
        {"CRLF reads as LF", "1\r\n", "%f", 1, {1}, "\n"},
        {"CRLF lines are white space", "1\r\n\r\n2", "%f%f", 2, {1, 2}, ""},
        {"lone CR stays", "1\r2", "%f", 1, {1}, "\r2"},
        {"lone CR is white space", "1\r2", "%f%f", 2, {1, 2}, ""},
        {"white space in the pattern", "1 \n ,2", "%f ,%f", 2, {1, 2}, ""},
        {"suppressed integer is not counted", "1,99,2\n", "%f,%*d,%f", 2, {1, 2}, "\n"},
        {"suppressed integer that fails", "1,x,2", "%f,%*d,%f", 1, {1}, "x,2"},
        {"failure consumes only the blanks", "  abc", "%f", 0, {}, "abc"},
        {"a bus record", "1.0,  12,2.5e2,-30,0,0 ,\"A\"\n", "%f,%d,%e,%f,%e,%f", 6,
         {1, 12, 250, -30, 0, 0}, " ,\"A\"\n"},
        // The end of the file
        {"empty file", "", "%f", EOF, {}, ""},
        {"only white space", "  \n\r\n ", "%f,%d", EOF, {}, ""},
        {"ends after the first number", "1,", "%f,%f", 1, {1}, ""},
        {"ends at a comma", "1", "%f,%f", 1, {1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFILE* f = tf_open(write(c.input).c_str());
        ASSERT_NE(f, nullptr);
        Slots s;
        std::string kinds = kindsOf(c.pattern);
        int r = scanInto(f, c.pattern, kinds, 0, s);
        EXPECT_EQ(r, c.result);
        for (size_t k = 0; k < c.values.size(); ++k) {
            // Exact comparison is intended: the text must convert to the nearest float, and a
            // tolerance would hide an error in the last bit.
            if (kinds[k] == 'f')
                EXPECT_EQ(s.f[k], static_cast<float>(c.values[k])) << "value " << k;
            else
                EXPECT_EQ(s.i[k], static_cast<int16_t>(c.values[k])) << "value " << k;
        }
        // A conversion that is not counted stores nothing.
        for (size_t k = c.values.size(); k < kinds.size(); ++k) {
            if (kinds[k] == 'f')
                EXPECT_EQ(s.f[k], -111.0f) << "value " << k;
            else
                EXPECT_EQ(s.i[k], -111) << "value " << k;
        }
        EXPECT_EQ(rest(f), c.left);
        tf_close(f);
    }
}

TEST_F(TextInput, UnderflowKeepsTheSign) {
    TFILE* f = tf_open(write("-1e-50").c_str());
    ASSERT_NE(f, nullptr);
    // Starts away from zero, so that a zero found afterwards was stored by the read.
    float v = 1;
    EXPECT_EQ(tf_scanf(f, "%f", &v), 1);
    EXPECT_EQ(v, 0.0f);
    // -0.0f compares equal to 0.0f, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(v));
    tf_close(f);
}

// A record read with a pattern that has no compiled form (more stored numbers than a record
// keeps) after one read with a pattern that has: the first pattern's compiled form must not
// serve the second.
TEST_F(TextInput, APatternWithoutACompiledFormAfterOneWithIt) {
    std::string line = "1,2,3,4,5,6,7,8,9,10\n";
    std::string content;
    for (int i = 0; i < 8; ++i) content += line;  // enough for the fast path's window
    TFILE* f = tf_open(write(content).c_str());
    ASSERT_NE(f, nullptr);
    static const char kTwo[] = "%d,%d";
    static const char kNine[] = "%d,%d,%d,%d,%d,%d,%d,%d,%d";
    TFRECORD rec;
    EXPECT_EQ(tf_scanrec(f, kTwo, &rec), 2);
    // The two-number read stopped before ",3"; dropping the rest of that line lets the nine-number
    // pattern start at a record's first number.
    EXPECT_EQ(tf_skipline(f, 80), 1);
    for (int i = 0; i < 2; ++i) {  // the second time, the stream knows the pattern already
        EXPECT_EQ(tf_scanrec(f, kNine, &rec), 9);  // nine read, the first eight kept
        EXPECT_EQ(rec.count, TF_MAXCONV);
        // Indexes start at 0, so 7 is the last number kept, here 8. The ninth is counted in the
        // result but not in rec.count.
        EXPECT_EQ(tf_recint(&rec, 7), 8);
        char rest[16] = "";
        ASSERT_NE(tf_gets(rest, sizeof rest, f), nullptr);
        // Only the tenth number remains, so the ninth was consumed although it was not kept. This
        // line read also moves the stream to the next record for the second pass.
        EXPECT_STREQ(rest, ",10\n");
    }
    tf_close(f);
}

// tf_recis against the comparison it stands for, tf_recreal(rec, i) == whole, for reals written
// every way a whole number or a near one can be, read by the window and, with nothing after them
// in its reach, by the bounded reading.
TEST_F(TextInput, WhetherARealIsAWholeNumber) {
    // The near ones test rounding to float first. "1.00000005" is closer to 1 than to the next
    // float, about 1.00000012, so it must count as 1; "1.0000001" is closer to that next float and
    // must not.
    const char* reals[] = {"1", "1.", "1.0", "1.000", "01.0", "0000001.0", "00000001.0", "+1.0", "-1.0", "-0.0",
                           "0", ".0", "0.5", "1.5", "2.0", "49.0", "10", "100.00", "1e0", "0.1e1", "10e-1",
                           "1.00000005", "0.99999999", "1.0000001", "9999999.0", "16777215", "16777216.0",
                           "12345678", "-49.0", "-0", "1.0e+00", "0.000"};
    // 16777215 is 2^24 - 1. Whole numbers up to there are exact as floats, so the cast in the
    // comparison loses nothing.
    const int32_t wholes[] = {0, 1, -1, 2, 49, -49, 10, 100, 9999999, 16777215};
    std::string content;  // each real twice: once in the window's reach, once near the end out of it
    for (const char* r : reals) content += std::string(r) + ",5\n";
    content += std::string(200, '\n');
    for (const char* r : reals) content += std::string(r) + ",5\n" + std::string(130, '\n');
    for (bool wide : {true, false}) {
        // A false result means the requested window is not to be had here, and that pass is
        // skipped.
        if (!plat::tf_use_wide_window(wide)) continue;
        TFILE* f = tf_open(write(content).c_str());
        ASSERT_NE(f, nullptr);
        // The content holds the list twice, hence the doubled count and the remainder that finds
        // the text to name in a failure.
        for (size_t k = 0; k < 2 * std::size(reals); ++k) {
            TFRECORD rec;
            ASSERT_EQ(tf_scanrec(f, "%f,%d", &rec), 2) << reals[k % std::size(reals)];
            for (int32_t w : wholes)
                EXPECT_EQ(tf_recis(&rec, 0, w) != 0, tf_recreal(&rec, 0) == static_cast<float>(w))
                    << reals[k % std::size(reals)] << " against " << w;
            EXPECT_EQ(tf_recis(&rec, 1, 5), 0) << "an integer is no real";
            EXPECT_EQ(tf_recis(&rec, 2, 0), 1) << "a number not stored reads as the real 0";
            tf_skipline(f, 80);
        }
        tf_close(f);
    }
    // TearDown does not touch this choice, and the loop ended with the narrow one.
    plat::tf_use_wide_window(true);
}

// fgets' convention: at most size-1 characters, up to and including the line end; null at the
// end with nothing read.
TEST_F(TextInput, LineReads) {
    struct Case {
        const char* name;
        std::string input;
        int size;
        std::vector<std::string> reads;  // "<null>" for a null result
    };
    const std::string kNull = "<null>";
    // Size counts the terminator: with size 3, "abcd\n" comes as "ab", "cd", "\n". Size 1 leaves
    // room for the terminator alone, so it gives an empty string rather than null and does not
    // advance. Of "\r\r\n" only the CR directly before the LF is dropped.
    const std::vector<Case> cases = {
        {"lines and a last one without end", "ab\ncd", 10, {"ab\n", "cd", kNull}},
        {"long line split", "abcd\n", 3, {"ab", "cd", "\n", kNull}},
        {"line that fills the buffer exactly", "abc\nd\n", 5, {"abc\n", "d\n", kNull}},
        {"size 1 reads nothing", "ab", 1, {"", ""}},
        {"empty lines", "\n\n", 8, {"\n", "\n", kNull}},
        {"empty file", "", 8, {kNull, kNull}},
        {"CRLF", "a\r\nb\r\n", 8, {"a\n", "b\n", kNull}},
        {"lone CR stays inside a line", "a\rb\n", 8, {"a\rb\n", kNull}},
        {"CR CR LF", "a\r\r\n", 8, {"a\r\n", kNull}},
        {"CR at the very end", "a\r", 8, {"a\r", kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFILE* f = tf_open(write(c.input).c_str());
        ASSERT_NE(f, nullptr);
        for (size_t k = 0; k < c.reads.size(); ++k) {
            char buf[16];
            // The filler makes a terminator put in the wrong place visible as extra x characters.
            std::memset(buf, 'x', sizeof buf);
            const char* r = tf_gets(buf, c.size, f);
            EXPECT_EQ(r ? std::string(r) : kNull, c.reads[k]) << "read " << k;
            if (r) {
                EXPECT_EQ(r, buf);
            }
        }
        tf_close(f);
    }
}

TEST_F(TextInput, EndOfFileIsMetOnlyByAReadThatLooksPastIt) {
    TFILE* f = tf_open(write("ab\n7").c_str());
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_FALSE(tf_eof(f));
    EXPECT_NE(tf_gets(buf, sizeof buf, f), nullptr);
    EXPECT_FALSE(tf_eof(f)) << "a line read stops at its line end";
    int16_t v = 0;
    EXPECT_EQ(tf_scanf(f, "%d", &v), 1);
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(tf_eof(f)) << "the number's end was found at the end of the file";
    EXPECT_EQ(tf_gets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(tf_scanf(f, "%d", &v), EOF);
    tf_close(f);

    // Here a line end follows the 7, so the number ends without a look past the file. The next
    // scan skips that line end as white space, meets the end, and returns EOF.
    f = tf_open(write("7\n").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tf_scanf(f, "%d", &v), 1);
    EXPECT_FALSE(tf_eof(f));
    EXPECT_EQ(tf_scanf(f, "%d", &v), EOF);
    EXPECT_TRUE(tf_eof(f));
    tf_close(f);
}

TEST_F(TextInput, FilesThatCannotBeRead) {
    EXPECT_EQ(tf_open((dir_ + "/missing.txt").c_str()), nullptr);
    EXPECT_EQ(tf_open(dir_.c_str()), nullptr) << "a directory is no text file";
    EXPECT_EQ(tf_open(nullptr), nullptr);
    // The result of a failed open may be passed on: closing null reports EOF, and asking it for
    // the end gives 0.
    EXPECT_EQ(tf_close(nullptr), EOF);
    EXPECT_EQ(tf_eof(nullptr), 0);
}

// Records of every length, CRLF line ends and blank lines, read with tiny blocks: each number,
// line end and "\r\n" pair meets a block boundary somewhere, and all must read as with one block.
TEST_F(TextInput, NumbersAndLineEndsAcrossBlockBoundaries) {
    std::string content = "title line\r\n";
    for (int k = 0; k < 60; ++k) {
        char line[128];
        // For k = 1 this writes "1.37,-15089,5.0e-01,-1.5\r\n". Widths and precisions vary with k,
        // so the numbers shift against the blocks. The integer stays within -16000 to 16766, which
        // fits int16_t.
        std::snprintf(line, sizeof line, "%d.%0*d,%d,%.*e,%c%d.5\r\n%s", k, k % 7 + 1, k * 37,
                      (k * 911) % 32767 - 16000, k % 9, 1.0 / (k + 1), k % 2 ? '-' : '+', k,
                      k % 5 == 0 ? "\r\n \r\n" : "");
        content += line;
    }
    std::string path = write(content);

    auto readAll = [&](size_t readSize, size_t capacity) {
        plat::tf_set_block_size(readSize, capacity);
        TFILE* f = tf_open(path.c_str());
        std::vector<std::string> out;
        if (!f) return out;
        char title[64];
        out.push_back(tf_gets(title, sizeof title, f) ? title : "<null>");
        for (;;) {
            float a = 0, c = 0, d = 0;
            int16_t b = 0;
            int n = tf_scanf(f, "%f,%d,%e,%f", &a, &b, &c, &d);
            if (n == EOF) break;
            char line[160];
            // %a writes a float's exact value in hexadecimal, so equal lines mean equal values;
            // rounded decimals could hide a difference in the last bit.
            std::snprintf(line, sizeof line, "%d %a %d %a %a", n, a, b, c, d);
            out.push_back(line);
            // A short read leaves the stream where it failed, and scanning again could stop there
            // for ever. The line already stored makes the comparison fail.
            if (n != 4) break;
        }
        tf_close(f);
        return out;
    };
    const auto expected = readAll(0, 0);
    // The title and 60 records. Without this check, a reference read that broke off early could
    // match equally broken block reads.
    ASSERT_EQ(expected.size(), 61u);
    EXPECT_EQ(expected[0], "title line\n");
    // Blocks of 1 split each "\r\n" and each number of several characters; the capacity stays at
    // 64, enough to hold any one number of this file.
    for (size_t readSize : {1, 2, 3, 5, 7, 11, 13, 64}) {
        SCOPED_TRACE("block of " + std::to_string(readSize));
        EXPECT_EQ(readAll(readSize, 64), expected);
    }
}

// A number must fit the buffer whole: one longer fails its conversion instead of being cut.
TEST_F(TextInput, NumberLongerThanTheBufferFails) {
    // 53 characters, within the buffer of 64 set below; the other number has 203. The final 1 is
    // far too small to change a float, so the value is exactly 1.
    std::string fits = "1." + std::string(50, '0') + "1";
    std::string tooLong = "1." + std::string(200, '0') + "1";
    plat::tf_set_block_size(16, 64);
    TFILE* f = tf_open(write(fits + "\n" + tooLong + "\n").c_str());
    ASSERT_NE(f, nullptr);
    float v = 0;
    EXPECT_EQ(tf_scanf(f, "%f", &v), 1);
    EXPECT_EQ(v, 1.0f);
    // The result is 0, not EOF, because there is input left. Cutting the number would instead have
    // returned 1 and left its remaining digits to be read as another number.
    EXPECT_EQ(tf_scanf(f, "%f", &v), 0);
    tf_close(f);
}

}  // namespace
