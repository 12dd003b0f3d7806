// The OpenDSS export parser on its own: the number grammar, where a block starts, the columns by
// name, the block chosen, and each refusal at its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>

#include "opendss_export.h"
#include "opendss_header.h"

namespace fs = std::filesystem;

namespace {

TEST(StudyOpenDss, RealsAsTheExportsWriteThem) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1", true, 1},          {"+2.5", true, 2.5},      {"-.5", true, -0.5},   {"5.", true, 5},
        {"2.94998E-009", true, 2.94998e-9},                {"1e-400", true, 0},   // an underflow reads 0
        {"3.4e38", true, 3.4e38}, {"3.5e38", false, 0},    {"1e400", false, 0},   // beyond a float
        {"", false, 0},          {".", false, 0},          {"1e", false, 0},      {"1e+", false, 0},
        {"inf", false, 0},       {"nan", false, 0},        {"0x10", false, 0},    {"1,2", false, 0},
        {" 1", false, 0},        {"1 ", false, 0},         {"--1", false, 0},
    };
    for (const Case& c : cases) {
        double v = -7;
        EXPECT_EQ(study::parse_real(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(StudyOpenDss, ABlockStartsWhereTheOrderStopsRising) {
    EXPECT_TRUE(study::block_starts(0, 0, 1.0f));   // the first row
    EXPECT_FALSE(study::block_starts(1, 1.0, 5.0f));
    EXPECT_TRUE(study::block_starts(1, 25.0, 1.0f)); // a harmonicT study solves again
    EXPECT_TRUE(study::block_starts(1, 5.0, 5.0f));  // an order given again
    // Compared as the program holds orders: 4.99999999 is the float 5, so 5 does not rise above it.
    EXPECT_TRUE(study::block_starts(1, 4.99999999, 5.0f));
}

class StudyExport : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("zavrikon-study-test-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// Three blocks of two conductors; columns found without regard to case, in any order.
const char kThreeBlocks[] =
    "\xEF\xBB\xBF" "freq, HARMONIC, v1, VAngle1, I1, iangle1, V2, VAngle2, I2, IAngle2,\r\n"
    "60, 1, 100, 0, 10, 0, 200, 1, 20, 2,\r\n"
    "300, 5, 5, 10, 1, 20, 6, 11, 2, 21,\r\n"
    "\r\n"
    "60, 1, 101, 0, 11, 0, 201, 1, 21, 2,\r\n"
    "300, 5, 6, 10, 2, 20, 7, 11, 3, 21,\r\n"
    "60, 1, 102, 0, 12, 0, 202, 1, 22, 2,\r\n"
    "300, 5, 7, 10, 3, 20, 8, 11, 4, 21,\r\n";

TEST_F(StudyExport, TakesTheBlockAndConductorAsked) {
    std::string path = file("three.csv", kThreeBlocks);
    study::MonitorExport ex;
    study::Message err;
    ASSERT_TRUE(study::read_monitor_export(path, {DATA_VSOLN, 1, 0}, &ex, &err)) << err.what;
    EXPECT_EQ(ex.block, 3);  // the last by default
    EXPECT_EQ(ex.blockLine, 7);
    ASSERT_EQ(ex.rows.size(), 2u);
    EXPECT_EQ(ex.rows[0].v, 102);
    EXPECT_EQ(ex.rows[1].i, 3);
    EXPECT_EQ(ex.rows[1].line, 8);

    ASSERT_TRUE(study::read_monitor_export(path, {DATA_ISOLN, 2, 2}, &ex, &err)) << err.what;
    EXPECT_EQ(ex.block, 2);
    EXPECT_EQ(ex.blockLine, 5);  // the blank line is counted, not read
    EXPECT_EQ(ex.rows[0].i, 21);
    EXPECT_EQ(ex.rows[1].iang, 21);
}

TEST_F(StudyExport, RefusesAtTheLineThatShowsIt) {
    struct Case {
        const char* text;
        study::ExportRequest request;
        const char* where;  // after the path
        const char* what;
    };
    const Case cases[] = {
        {"", {}, "", "empty: not a monitor export"},
        {"Freq, Harmonic, V1, VAngle1, I1, IAngle1\n", {}, "", "a header but no rows"},
        {"a,b,c\n1,2,3\n", {}, ":1", "not an OpenDSS harmonic-mode monitor export"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_VSOLN, 1, 0}, ":1", "no column I1: the monitor has 1 conductor and vsoln"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_ZSOLN, 2, 0}, ":1", "no column V2"},
        {"Harmonic, V1, VAngle1\n1, 2\n", {DATA_ZSOLN, 1, 0}, ":2", "2 fields where the header has 3"},
        {"Harmonic, V1, VAngle1\n1, 2, x\n", {DATA_ZSOLN, 1, 0}, ":2", "column VAngle1: not a readable number: 'x'"},
        {"Harmonic, V1, VAngle1\n0, 2, 3\n", {DATA_ZSOLN, 1, 0}, ":2", "harmonic order 0: not above 0"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_ZSOLN, 1, 2}, "", "no block 2: the export holds 1 solve"},
        {"Harmonic, I1, IAngle1\n\n5, 2, 3\n", {DATA_ISOLN, 1, 0}, ":3", "block 1 has no order 1: isoln needs"},
    };
    for (const Case& c : cases) {
        std::string path = file("bad.csv", c.text);
        study::MonitorExport ex;
        study::Message err;
        EXPECT_FALSE(study::read_monitor_export(path, c.request, &ex, &err)) << c.what;
        EXPECT_EQ(err.where, path + c.where) << c.what;
        EXPECT_EQ(err.what.rfind(c.what, 0), 0u) << err.what;
    }
    std::string tooLong(study::kExportLineMax + 10, '1');
    study::MonitorExport ex;
    study::Message err;
    EXPECT_FALSE(study::read_monitor_export(file("long.csv", "Harmonic, V1, VAngle1, I1, IAngle1\n" + tooLong + "\n"), {}, &ex, &err));
    EXPECT_EQ(err.what.rfind("a line longer than", 0), 0u) << err.what;
    EXPECT_FALSE(study::read_monitor_export((dir / "missing.csv").string(), {}, &ex, &err));
    EXPECT_EQ(err.what, "cannot open: No such file or directory");
}

}  // namespace

// An export is told by its header line alone: both styles OpenDSS writes, time mode, and the
// forms a spreadsheet saves it in; a solution file's header or a row of numbers is none.
TEST_F(StudyExport, AnExportIsToldByItsHeader) {
    const struct {
        const char* line;
        bool header;
    } cases[] = {
        {"Freq, Harmonic, V1, VAngle1, V2, VAngle2, V3, VAngle3, I1, IAngle1, I2, IAngle2, I3, IAngle3\r\n", true},
        {"Freq,Harmonic,V1,VAngle1,I1,IAngle1\n", true},
        {"hour, t(sec), V1, VAngle1, I1, IAngle1\n", true},
        {"hour, t(sec), Frequency, Harmonic, V1, VAngle1\n", true},
        {"\xEF\xBB\xBF\"Freq\";\"Harmonic\";\"V1\";\"VAngle1\"\n", true},
        {"freq\tharmonic\ti1\tiangle1\n", true},
        {"hour, t(sec), P1 (kW), Q1 (kvar)\n", false},  // a power monitor: no conductor's V1 or I1
        {"Freq, V1, VAngle1\n", true},
        {"V1, VAngle1\n", false},
        {"ORDER,BUS,VMAG,VANG,IMAG,IANG,NAME\n", false},
        {"60, 1.00000, 7967.43, 7, 312.5, -25\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(study::is_monitor_export_header(c.line), c.header) << c.line;
    EXPECT_TRUE(study::looks_like_monitor_export(file("three.csv", kThreeBlocks)));
    EXPECT_TRUE(study::looks_like_monitor_export(file("blank-first.csv", "\r\n \nhour, t(sec), V1, VAngle1\n")));
    EXPECT_FALSE(study::looks_like_monitor_export(file("vsoln.csv", "TITLE\nh\nh\nORDER,BUS,VMAG,VANG,IMAG,IANG\n")));
    EXPECT_FALSE(study::looks_like_monitor_export(file("empty.csv", "")));
    EXPECT_FALSE(study::looks_like_monitor_export(file("x", "") + ".missing"));
}
