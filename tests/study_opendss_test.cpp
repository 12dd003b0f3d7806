// The OpenDSS export parser on its own: the number grammar, where a block starts, the columns by
// name, the block chosen and its orders, the styles a re-saved export takes, the fast reading
// against the reference one, and each refusal at its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "opendss_export.h"
#include "opendss_header.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = ZV_TEST_DATA;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

TEST(StudyOpenDss, ABlockStartsWhereOrderOneComesBack) {
    EXPECT_TRUE(study::block_starts(0, 0, 1.0f));      // the first row
    EXPECT_FALSE(study::block_starts(1, 1.0f, 5.0f));
    EXPECT_FALSE(study::block_starts(1, 1.0f, 3.0f));  // a user's list, solved in its own order
    EXPECT_TRUE(study::block_starts(1, 1.0f, 1.0f));   // the next solve's power flow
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
    EXPECT_EQ(ex.blocks, 3);
    EXPECT_EQ(ex.blockLine, 7);
    EXPECT_EQ(ex.conductorCount, 2);
    ASSERT_EQ(ex.rows.size(), 2u);
    ASSERT_EQ(ex.conductors.size(), 1u);
    EXPECT_EQ(ex.conductors[0].v[0], 102);
    EXPECT_EQ(ex.conductors[0].i[1], 3);
    EXPECT_EQ(ex.rows[1].line, 8);
    EXPECT_EQ(ex.largestV, 202);  // over every conductor
    EXPECT_EQ(ex.largestI, 22);

    ASSERT_TRUE(study::read_monitor_export(path, {DATA_ISOLN, 2, 2}, &ex, &err)) << err.what;
    EXPECT_EQ(ex.block, 2);
    EXPECT_EQ(ex.blockLine, 5);  // the blank line is counted, not read
    EXPECT_EQ(ex.conductors[0].i[0], 21);
    EXPECT_EQ(ex.conductors[0].iang[1], 21);
    EXPECT_TRUE(ex.conductors[0].v.empty());  // isoln reads no voltage

    ASSERT_TRUE(study::read_monitor_export(path, {DATA_ZSOLN, study::kAllConductors, 1}, &ex, &err)) << err.what;
    ASSERT_EQ(ex.conductors.size(), 2u);
    EXPECT_EQ(ex.conductors[1].conductor, 2);
    EXPECT_EQ(ex.conductors[1].vang[1], 11);
}

// OpenDSS solves a user's list in its order, after the power flow's row; a block ends only where
// order 1 comes back, and its orders are taken in rising order.
TEST_F(StudyExport, AUserListIsOneBlockInRisingOrder) {
    study::MonitorExport ex;
    study::Message err;
    std::string path = kData + "/feeder_Mon_drive_1.csv";
    ASSERT_TRUE(study::read_monitor_export(path, {DATA_VSOLN, 1, 1}, &ex, &err)) << err.what;
    EXPECT_EQ(ex.blocks, 2);
    std::vector<float> orders;
    for (const auto& r : ex.rows) orders.push_back(r.orderf);
    EXPECT_EQ(orders, (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15}));
    EXPECT_EQ(ex.rows[1].line, 8);  // order 3, the seventh row solved
    EXPECT_TRUE(ex.rows[0].powerFlow);
    EXPECT_FALSE(ex.rows[1].powerFlow);
    EXPECT_EQ(ex.conductors[0].v[1], 72);

    // A real scan: its first row is the power flow though the scan's spectrum holds order 1.
    ASSERT_TRUE(study::read_monitor_export(kData + "/ieee123_Mon_mscan.csv", {DATA_ZSOLN, 1, 0}, &ex, &err)) << err.what;
    ASSERT_EQ(ex.rows.size(), 200u);
    EXPECT_TRUE(ex.rows[0].powerFlow);
    EXPECT_EQ(ex.conductors[0].v[0], 2403.43);
    EXPECT_FLOAT_EQ(ex.rows[1].orderf, 1.08333f);
}

// A spreadsheet that saved an export again may quote its fields, or join them with semicolons or
// tabs and write a decimal comma: each reads as the export itself.
TEST_F(StudyExport, ReSavedExportsReadAsTheExport) {
    std::string real = slurp(kData + "/IEEE_519_Mon_mpcc_1.csv");
    auto restyle = [&](const std::string& sep, bool quote, bool decimalComma) {
        std::string out, field;
        auto flush = [&](bool last) {
            while (!field.empty() && field.front() == ' ') field.erase(0, 1);
            if (decimalComma)
                for (char& c : field)
                    if (c == '.') c = ',';
            out += quote ? "\"" + field + "\"" : field;
            if (!last) out += sep;
            field.clear();
        };
        for (char c : real) {
            if (c == ',') flush(false);
            else if (c == '\r') continue;
            else if (c == '\n') flush(true), out += "\r\n";
            else field += c;
        }
        return out;
    };
    struct Style {
        const char* name;
        std::string text;
    } styles[] = {
        {"quoted", restyle(",", true, false)},
        {"semicolons", restyle(";", false, true)},
        {"quoted semicolons", restyle(";", true, true)},
        {"tabs", restyle("\t", false, false)},
        {"tabs, decimal commas", restyle("\t", false, true)},
    };
    study::MonitorExport want, got;
    study::Message err;
    ASSERT_TRUE(study::read_monitor_export(kData + "/IEEE_519_Mon_mpcc_1.csv", {DATA_VSOLN, 3, 2}, &want, &err));
    for (const Style& s : styles) {
        ASSERT_TRUE(study::read_monitor_export(file("resaved.csv", s.text), {DATA_VSOLN, 3, 2}, &got, &err))
            << s.name << ": " << err.where << ": " << err.what;
        ASSERT_EQ(got.rows.size(), want.rows.size()) << s.name;
        EXPECT_EQ(got.conductors[0].v, want.conductors[0].v) << s.name;
        EXPECT_EQ(got.conductors[0].iang, want.conductors[0].iang) << s.name;
        EXPECT_EQ(got.blockLine, want.blockLine) << s.name;
    }
}

// The fast reading and the reference one give the same block, and so does any way the bytes
// arrive: whole, or in pieces that cut lines and numbers anywhere.
TEST_F(StudyExport, EveryReadingAgrees) {
    const char* fixtures[] = {"IEEE_519_Mon_mpcc_1.csv", "ieee123_Mon_mscan.csv", "scan_Mon_sub_1.csv",
                              "feeder_Mon_drive_1.csv", "feeder_Mon_pcc_1.csv"};
    for (const char* name : fixtures) {
        std::string text = slurp(kData + "/" + name);
        study::ExportRequest rq{DATA_VSOLN, study::kAllConductors, 0};
        if (std::string(name).find("scan") != std::string::npos) rq.kind = DATA_ZSOLN;
        study::MonitorExport whole, reference, pieces;
        study::Message err;
        ASSERT_TRUE(study::parse_monitor_export(text.data(), text.size(), 0, name, rq, &whole, &err)) << err.what;
        study::ExportRequest slow = rq;
        slow.referenceOnly = true;
        ASSERT_TRUE(study::parse_monitor_export(text.data(), text.size(), 0, name, slow, &reference, &err));
        for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
            ASSERT_TRUE(study::parse_monitor_export(text.data(), text.size(), piece, name, rq, &pieces, &err));
            for (const auto* other : {&reference, &pieces}) {
                ASSERT_EQ(other->rows.size(), whole.rows.size()) << name << " " << piece;
                for (size_t k = 0; k < whole.rows.size(); ++k) {
                    EXPECT_EQ(other->rows[k].order, whole.rows[k].order) << name;
                    EXPECT_EQ(other->rows[k].line, whole.rows[k].line) << name;
                }
                for (size_t c = 0; c < whole.conductors.size(); ++c) EXPECT_EQ(other->conductors[c].v, whole.conductors[c].v);
                EXPECT_EQ(other->largestI, whole.largestI);
            }
        }
    }
}

TEST_F(StudyExport, RefusesAtTheLineThatShowsIt) {
    struct Case {
        std::string text;
        study::ExportRequest request;
        const char* where;  // after the path
        const char* what;
    };
    const Case cases[] = {
        {"", {}, "", "empty: not a monitor export"},
        {"Freq, Harmonic, V1, VAngle1, I1, IAngle1\n", {}, "", "a header but no rows"},
        {"a,b,c\n1,2,3\n", {}, ":1", "not an OpenDSS harmonic-mode monitor export"},
        {"hour, t(sec), V1, VAngle1, I1, IAngle1\r\n1, 0, 7200, 0, 100, 0\r\n", {}, ":1",
         "a time-mode export (hour, t(sec)): solve mode=harmonics before Export monitors"},
        {"Freq, Harmonic, S1 (kVA), Ang1\n60, 1, 1, 1\n", {}, ":1",
         "a harmonic-mode monitor export without voltages and currents: a power monitor (mode=1)"},
        {"Freq, Harmonic, V1.re, V1.im, I1.re, I1.im\n60, 1, 1, 1, 1, 1\n", {}, ":1",
         "a harmonic-mode monitor export without voltages and currents: the monitor wrote real and imaginary"},
        {"Freq, Harmonic, V1, V1ang, I1, I1ang\n60, 1, 1, 1, 1, 1\n", {}, ":1",
         "no column VAngle1: the monitor has 1 conductor and vsoln needs V, VAngle, I and IAngle; the monitor wrote "
         "the positive sequence alone"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_VSOLN, 1, 0}, ":1", "no column I1: the monitor has 1 conductor and vsoln"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_ZSOLN, 2, 0}, ":1", "no column V2"},
        {"Harmonic, V1, VAngle1, V2\n1, 2, 3, 4\n", {DATA_ZSOLN, study::kAllConductors, 0}, ":1", "no column VAngle2"},
        {"Harmonic, V1, VAngle1\n1, 2\n", {DATA_ZSOLN, 1, 0}, ":2", "2 fields where the header has 3"},
        {"Harmonic, V1, VAngle1\n1, 2, 3, 4\n", {DATA_ZSOLN, 1, 0}, ":2", "4 fields where the header has 3"},
        {"Harmonic, V1, VAngle1\n1, 2, x\n", {DATA_ZSOLN, 1, 0}, ":2", "column VAngle1: not a readable number: 'x'"},
        {"Harmonic, V1, VAngle1\n1, , 3\n", {DATA_ZSOLN, 1, 0}, ":2", "column V1: not a readable number: ''"},
        {"Harmonic, V1, VAngle1\n1, 3.5e38, 3\n", {DATA_ZSOLN, 1, 0}, ":2", "column V1: not a readable number: '3.5e38'"},
        {"Harmonic, V1, VAngle1\n0, 2, 3\n", {DATA_ZSOLN, 1, 0}, ":2", "harmonic order 0: not above 0"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n", {DATA_ZSOLN, 1, 2}, "", "no block 2: the export holds 1 solve"},
        {"Harmonic, I1, IAngle1\n\n5, 2, 3\n", {DATA_ISOLN, 1, 0}, ":3", "block 1 has no order 1: isoln needs"},
        {"Harmonic, V1, VAngle1\n1, 2, 3\n5, 2, 3\n7, 2, 3\n5, 2, 3\n", {DATA_ZSOLN, 1, 0}, ":5",
         "order 5 twice in block 1 (lines 3 and 5)"},
        {std::string("Harmonic, V1, VAngle1\n1, 2, 3\n5, 2\0, 3\n", 39), {DATA_ZSOLN, 1, 0}, ":3",
         "a line longer than 65535 characters, or a NUL byte"},
    };
    for (const Case& c : cases) {
        for (bool reference : {false, true}) {
            study::ExportRequest rq = c.request;
            rq.referenceOnly = reference;
            std::string path = file("bad.csv", c.text);
            study::MonitorExport ex;
            study::Message err;
            EXPECT_FALSE(study::read_monitor_export(path, rq, &ex, &err)) << c.what;
            EXPECT_EQ(err.where, path + c.where) << c.what;
            EXPECT_EQ(err.what.rfind(c.what, 0), 0u) << err.what;
        }
    }
    // A line too long, whole or arriving in pieces; a row after the fault is not read.
    std::string tooLong = "Harmonic, V1, VAngle1, I1, IAngle1\n1, 1, 1, 1, 1\n" + std::string(study::kExportLineMax + 10, '1') + "\n";
    for (size_t piece : {size_t{0}, size_t{1000}}) {
        study::MonitorExport ex;
        study::Message err;
        EXPECT_FALSE(study::parse_monitor_export(tooLong.data(), tooLong.size(), piece, "long.csv", {}, &ex, &err));
        EXPECT_EQ(err.where, "long.csv:3");
        EXPECT_EQ(err.what.rfind("a line longer than", 0), 0u) << err.what;
    }
    study::MonitorExport ex;
    study::Message err;
    EXPECT_FALSE(study::read_monitor_export((dir / "missing.csv").string(), {}, &ex, &err));
    EXPECT_EQ(err.what, "cannot open: No such file or directory");
    EXPECT_FALSE(study::read_monitor_export(dir.string(), {}, &ex, &err));
    EXPECT_EQ(err.what, "cannot read: Is a directory");
}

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

}  // namespace
