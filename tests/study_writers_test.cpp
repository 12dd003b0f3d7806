// The writers: CSV quoting, Markdown escaping and alignment, the web page's escaping and digests, and solution files' fields that read
// back as written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <cstdlib>
#include <string>
#include <vector>

#include "aligned.h"
#include "csv.h"
#include "html.h"
#include "markdown.h"
#include "sha256.h"
#include "solution_writer.h"

namespace {

study::Table twoRows() {
    study::Table t;
    t.columns = {{"key", "Key", false}, {"value", "Value %", true}};
    t.rows = 2;
    t.row = [](size_t i) {
        return i == 0 ? std::vector<std::string>{"a, b", "1"} : std::vector<std::string>{"say \"x\"|y", "-2.5"};
    };
    t.closing = "2 rows";
    return t;
}

std::string written(void (*writer)(const study::Table&, const study::TextSink&), const study::Table& t) {
    std::string out;
    writer(t, [&out](const std::string& text) { out += text; });
    return out;
}

TEST(StudyWriters, CsvQuotesWhatNeedsIt) {
    EXPECT_EQ(written(study::csv_table, twoRows()), "key,value\n\"a, b\",1\n\"say \"\"x\"\"|y\",-2.5\n");
    EXPECT_EQ(study::csv_field("line\nend"), "\"line\nend\"");
    EXPECT_EQ(study::csv_field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(study::csv_field("plain"), "plain");
}

TEST(StudyWriters, MarkdownEscapesBarsAlignsNumbersAndCloses) {
    EXPECT_EQ(written(study::markdown_table, twoRows()),
              "| Key | Value % |\n|---|---:|\n| a, b | 1 |\n| say \"x\"\\|y | -2.5 |\n\n2 rows\n");
    study::Table headed = twoRows();
    headed.heading = "Two | rows";
    std::string out;
    study::markdown_tables({headed, twoRows()}, [&out](const std::string& text) { out += text; });
    EXPECT_EQ(out, "## Two \\| rows\n\n| Key | Value % |\n|---|---:|\n| a, b | 1 |\n| say \"x\"\\|y | -2.5 |\n\n2 rows\n"
                   "\n| Key | Value % |\n|---|---:|\n| a, b | 1 |\n| say \"x\"\\|y | -2.5 |\n\n2 rows\n");
}

// Aligned text: names padded by the characters a terminal shows (UTF-8 as characters, other bytes
// as bytes), numbers to the right, nothing escaped, a mark on the rows a reader must find, and no
// control character let through.
TEST(StudyWriters, AlignedTextPadsMarksAndNeutersControls) {
    study::Table t;
    t.heading = "Bus voltages";
    t.columns = {{"key", "key", false}, {"name", "name", false}, {"zmag", "|Z| %", true}};
    t.rows = 3;
    t.row = [](size_t i) {
        const std::vector<std::string> rows[] = {{"1:v", "Zürich", "5.0"}, {"12:v", "A\x1b[2JB", "12.25"},
                                                 {"3:v", "caf\xe9", "0.5"}};
        return rows[i];
    };
    t.marked = [](size_t i) { return i == 1; };
    t.closing = "1 of 3 bus voltages exceed";
    std::string out;
    study::aligned_tables({t}, [&out](const std::string& text) { out += text; });
    EXPECT_EQ(out,
              "Bus voltages\n\n"
              "  key   name    |Z| %\n"
              "  ----  ------  -----\n"
              "  1:v   Zürich    5.0\n"
              "! 12:v  A?[2JB  12.25\n"
              "  3:v   caf\xe9      0.5\n"
              "\n1 of 3 bus voltages exceed\n");
    EXPECT_EQ(study::terminal_safe("a\tb\x7f\xc2\x9b" "c"), "a?b??c");  // C1 CSI written as UTF-8, too
    EXPECT_EQ(study::display_width("Zürich"), 6u);
    EXPECT_EQ(study::display_width("caf\xe9"), 4u);
}

TEST(StudyWriters, SolutionFieldsReadBackAsTheProgramHoldsThem) {
    for (float order : {1.0f, 5.0f, 4.66667f, 7.33333f, 1.0f / 3.0f, 49.5f, 1234.5678f}) {
        std::string text = study::order_text(order);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), order) << text;
        EXPECT_GE(text.size(), 9u) << text;  // the column's width
    }
    EXPECT_EQ(study::order_text(5.0f), "  5.00000");
    EXPECT_EQ(study::column_line(DATA_ZSOLN), "    ORDER,   BUS,   BUS,         ZMAG,      ZANG,NAME,NAME\n");

    study::SolutionItem bus;
    bus.from = 7;
    bus.fromName = "LOAD";
    bus.mag = {100.0, 2.5};
    bus.ang = {-0.0, 12.25};  // a negative zero angle is written as 0
    bus.mag2 = {100.0, 0.0};
    bus.ang2 = {0.0, -180.0};
    EXPECT_EQ(study::solution_records(DATA_VSOLN, {1.0f, 5.0f}, {bus}),
              "  1.00000,     7, 1.000000E+02,    0.0000, 1.000000E+02,    0.0000,\"LOAD\"\n"
              "  5.00000,     7, 2.500000E+00,   12.2500, 0.000000E+00, -180.0000,\"LOAD\"\n");
}

// The records are formatted without printf, for speed: each field as printf writes it, at the
// halves that round either way, the ends of a float's range, and values of every size.
TEST(StudyWriters, RecordsAsPrintfWritesThem) {
    std::vector<double> mags = {0.0, -0.0, 1.0, 9.9999995, 99.99999949, 0.5, 1.0000005, 1.0000015, 2.5e-7, 1e-300,
                                3.4028234e38, 1.17549435e-38, 123456789.0, 7.2e3, 2.94998e-9};
    std::vector<double> angles = {0.0, -0.00005, 0.00005, -179.99995, 359.99995, 0.12345, 0.12355, -0.00004999, 12.25};
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 2000; ++k) {  // and values of every size and sign
        state ^= state >> 12, state ^= state << 25, state ^= state >> 27;
        double u = static_cast<double>((state * 2685821657736338717ull) >> 11) / 9007199254740992.0;
        mags.push_back(std::pow(10.0, u * 70 - 35) * (k % 2 ? 1 : -1));
        angles.push_back(u * 720 - 360);
    }
    for (SolutionKind kind : {DATA_VSOLN, DATA_ISOLN, DATA_ZSOLN}) {
        study::SolutionItem it;
        it.from = 12, it.to = 32767, it.circuit = 3;
        it.fromName = "BUS A", it.toName = "\xC3\xA9t\xC3\xA9";
        for (size_t j = 0; j < mags.size(); ++j) {
            it.mag.push_back(mags[j]);
            it.mag2.push_back(mags[mags.size() - 1 - j]);
            it.ang.push_back(angles[j % angles.size()]);
            it.ang2.push_back(angles[(j * 7) % angles.size()]);
        }
        std::vector<float> orders(mags.size(), 5.0f);
        std::string want;
        char line[256];
        for (size_t j = 0; j < mags.size(); ++j) {
            auto a = [](double x) { return x == 0 ? 0.0 : x; };
            if (kind == DATA_VSOLN)
                std::snprintf(line, sizeof line, "%s,%6d,%13.6E,%10.4f,%13.6E,%10.4f,\"%s\"\n", "  5.00000", it.from, it.mag[j],
                              a(it.ang[j]), it.mag2[j], a(it.ang2[j]), it.fromName.c_str());
            else if (kind == DATA_ISOLN)
                std::snprintf(line, sizeof line, "%s,%6d,%6d,%4d,%13.6E,%10.4f,\"%s\",\"%s\"\n", "  5.00000", it.from, it.to,
                              it.circuit, it.mag[j], a(it.ang[j]), it.fromName.c_str(), it.toName.c_str());
            else
                std::snprintf(line, sizeof line, "%s,%6d,%6d,%13.6E,%10.4f,\"%s\",\"%s\"\n", "  5.00000", it.from, it.to,
                              it.mag[j], a(it.ang[j]), it.fromName.c_str(), it.toName.c_str());
            want += line;
        }
        EXPECT_EQ(study::solution_records(kind, orders, {it}), want) << study::kind_name(kind);
    }
}

}  // namespace

namespace {

// SHA-256 by FIPS 180-4's own examples, at the padding's edges (55, 56 and 64 bytes: one block or
// two), and fed in uneven pieces.
TEST(StudyWriters, Sha256MatchesTheStandardsVectors) {
    const struct {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.size());
        EXPECT_EQ(study::sha256_hex(c.in), c.hex);
    }
    study::Sha256 pieces;
    std::string million(1000000, 'a');
    for (size_t at = 0, step = 1; at < million.size(); at += step, step = step % 97 + 13)
        pieces.add(million.data() + at, std::min(step, million.size() - at));
    EXPECT_EQ(pieces.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(StudyWriters, Base64AndHtmlTextAsAPageNeedsThem) {
    const struct {
        const char *in, *out;
    } b64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
    for (const auto& c : b64) EXPECT_EQ(study::base64(c.in), c.out) << c.in;
    // Markup characters as references; the program's Windows-1252 bytes (a degree sign) as
    // characters; controls, which HTML forbids, as the replacement character; UTF-8 as it is.
    EXPECT_EQ(study::html_text("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    EXPECT_EQ(study::html_text("90\xB0"), "90\xC2\xB0");
    EXPECT_EQ(study::html_text("a\x01" "b\x7F" "c\td"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\td");
    EXPECT_EQ(study::html_text("Z\xC3\xBCrich \xC2\x85"), "Z\xC3\xBCrich \xEF\xBF\xBD");
}

// The page's tables: numeric columns told apart for the sort, an exceeding row marked by a word and
// a class (its first cell keeping its own value for the sort), a long table folded away whole.
TEST(StudyWriters, HtmlTablesMarkRowsAndFoldLongOnes) {
    study::HtmlPage page;
    page.title = "Study <1>";
    page.program = "zavrikon-report 9";
    page.collapseAbove = 2;
    study::Table t = twoRows();
    t.heading = "Items";
    t.marked = [](size_t i) { return i == 1; };
    page.tables = {t};
    std::string out;
    study::html_page(page, [&out](const std::string& text) { out += text; });
    EXPECT_EQ(out.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
    EXPECT_NE(out.find("<title>Study &lt;1&gt;</title>"), std::string::npos);
    EXPECT_NE(out.find("<th scope=\"col\" data-name=\"key\">Key</th><th scope=\"col\" data-type=\"number\" "
                       "data-name=\"value\">Value %</th>"),
              std::string::npos);
    EXPECT_NE(out.find("<tr><td>a, b</td><td class=\"n\">1</td></tr>"), std::string::npos);
    EXPECT_NE(out.find("<tr class=\"exceeds\"><td data-v=\"say &quot;x&quot;|y\"><span class=\"mark\">&#9650; "
                       "exceeds: </span>say &quot;x&quot;|y</td>"),
              std::string::npos);
    EXPECT_EQ(out.find("<details>"), std::string::npos) << "two rows are not folded at two";
    page.collapseAbove = 1;
    out.clear();
    study::html_page(page, [&out](const std::string& text) { out += text; });
    size_t details = out.find("<details><summary>All 2 rows"), end = out.find("</details>");
    ASSERT_NE(details, std::string::npos);
    EXPECT_LT(details, out.find("<tr><td>a, b</td>"));
    EXPECT_GT(end, out.find("say &quot;x"));
}

}  // namespace
