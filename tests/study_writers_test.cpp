// The writers: CSV quoting, Markdown escaping and alignment, and solution files' fields that read
// back as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "csv.h"
#include "markdown.h"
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

}  // namespace
