// zavrikon-import end to end: the files it writes, their charts through the renderer, and what it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kImport = std::string(ZV_BINARY_DIR) + "/zavrikon-import";
// A build of the importer that lets ZV_IMPORT_FAIL_WRITE make a write fail; without the variable
// it is expected to write as usual.
const std::string kImportFaults = std::string(ZV_BINARY_DIR) + "/zavrikon-import-faults";
const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kData = ZV_TEST_DATA;

using Result = harness::CommandResult;
using harness::shellQuote;

std::string slurp(const fs::path& p) { return harness::fileText(p.string()); }

// Binary mode keeps the \r\n of the samples as given. The stream closes on return, so the file is
// complete before a tool is started on it.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Runs `tool` in `cwd` with `env` (NAME=value ...) before it.
Result run(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd,
           const std::string& env = "") {
    // The tool's path comes first, as argv[0]. The tools run as separate processes, so the tests
    // see just their exit code, output, errors and files.
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv, cwd.string(), env);
}

// Splits at \n only: a \r stays at the end of its line for strip to remove, and a final newline
// adds no empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Gives one field more than there are separators, empty ones included: "a,,b," gives "a", "", "b"
// and "". Quotes mean nothing here, so a quoted name holding a comma would be split as well.
std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    v.push_back(cur);
    return v;
}

// Takes off blanks and \r, not tabs. For a text of nothing else, find_first_not_of gives npos, and
// the empty string is returned before substr could be called with it.
std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \r");
    size_t b = s.find_last_not_of(" \r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One export as a test reads it: per block (each begins where order 1 comes back), per row in
// rising order, the values by column name.
using ExportRow = std::map<std::string, double>;
// The tests' own reader, kept apart from the importer so that the two can be compared. It splits
// at commas only and needs order 1 in the first row, since a row is added to the block opened
// last. An empty file throws at lines.at(0).
std::vector<std::vector<ExportRow>> readExport(const std::string& path) {
    std::vector<std::string> lines = splitLines(slurp(path));
    std::vector<std::string> header = splitAt(lines.at(0), ',');
    for (auto& h : header) h = strip(h);
    std::vector<std::vector<ExportRow>> blocks;
    for (size_t k = 1; k < lines.size(); ++k) {
        if (strip(lines[k]).empty()) continue;
        std::vector<std::string> f = splitAt(lines[k], ',');
        ExportRow row;
        // A row shorter than the header throws at f.at(c), and extra fields are ignored. strtod
        // skips the blanks before a number.
        for (size_t c = 0; c < header.size(); ++c) row[header[c]] = std::strtod(f.at(c).c_str(), nullptr);
        // The comparison can be exact, because "1.00000" reads as exactly 1.
        if (row["Harmonic"] == 1.0) blocks.emplace_back();
        blocks.back().push_back(row);
    }
    // Rising order lets a test index the rows of a block even when the export lists its solve in
    // another order.
    for (auto& b : blocks)
        std::stable_sort(b.begin(), b.end(), [](const ExportRow& x, const ExportRow& y) { return x.at("Harmonic") < y.at("Harmonic"); });
    return blocks;
}

// The records of a solution file the importer wrote, each line split at its commas.
std::vector<std::vector<std::string>> records(const std::string& text, int headerLines) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> lines = splitLines(text);
    for (size_t k = static_cast<size_t>(headerLines); k < lines.size(); ++k) out.push_back(splitAt(lines[k], ','));
    return out;
}

// An angle within -180 to 180.
double wrapped(double a) {
    // fmod keeps the sign and leaves less than one turn, so a single step of 360 is enough. For
    // example 10 - 5 x (-170) = 860 becomes 140, and -200.5 - 7 x (-170) = 989.5 becomes 269.5 and
    // then -90.5. Exactly 180 and -180 stay as they are.
    a = std::fmod(a, 360.0);
    return a > 180 ? a - 360 : a < -180 ? a + 360 : a;
}

// THD in percent of a block's column, as the charts define it.
double thd(const std::vector<ExportRow>& block, const std::string& column) {
    // The root of the sum of squares of the other orders, over order 1. For 7200, 144 and 72 V it
    // is 100 x sqrt(20736 + 5184) / 7200 = 2.24 percent. The block needs an order 1 above zero to
    // divide by.
    double sum = 0, fund = 0;
    for (const auto& r : block) {
        double m = r.at(column);
        if (r.at("Harmonic") == 1.0) fund = m;
        else sum += m * m;
    }
    return 100 * std::sqrt(sum) / fund;
}

// Each test has a directory of its own and runs the importer there, so relative names in arguments
// and messages refer to it. Chart tests hand the solution file on to the renderer and read the
// metafile it writes, which checks that the importer's output opens as the kind it claims to be.
class Import : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart. The directory is emptied
        // first in case an earlier process with the same id left one behind.
        dir = fs::temp_directory_path() / ("zavrikon-import-test-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string data(const char* name) const { return kData + "/" + name; }
    // Returns the full path, but a test may also pass the bare name, since the tools run in `dir`.
    // Messages repeat the name as it was given, so the choice decides which text to expect.
    std::string file(const std::string& name, const std::string& text) const {
        spit(dir / name, text);
        return (dir / name).string();
    }
    // The files of the test's directory, so a test can see that nothing was left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make two listings
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The chart's texts after the renderer has opened `solution` as `kind` and run `actions`.
    std::vector<std::string> chartTexts(const std::string& kind, const std::string& solution,
                                        std::vector<std::string> actions, std::vector<wmf::Prim>* prims = nullptr) {
        // The kind and the file go first, then the actions that plot, then the metafile to write.
        // Each call overwrites chart.wmf, so a test takes what it needs from one chart before it
        // asks for the next.
        std::vector<std::string> args = {"--kind", kind, solution};
        args.insert(args.end(), actions.begin(), actions.end());
        args.push_back("--metafile");
        args.push_back((dir / "chart.wmf").string());
        Result r = run(kRender, args, dir);
        // EXPECT rather than ASSERT, because the function returns a value.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<wmf::Prim> p = wmf::primitives((dir / "chart.wmf").string());
        std::vector<std::string> texts;
        for (const auto& q : p)
            if (q.type == wmf::Prim::Text) texts.push_back(q.text);
        if (prims) *prims = p;
        return texts;
    }
};

// The THD a chart label gives ("..., THD =  8.0%, ..."), or NaN.
double labelThd(const std::vector<std::string>& texts, const std::string& start) {
    // `start` should run to the comma after the name, so that "pcc," does not match a label for
    // "pcc.1,". Without a match the result is NaN, and EXPECT_NEAR fails on NaN, so a missing
    // label cannot pass unseen.
    for (const auto& t : texts) {
        if (t.compare(0, start.size(), start) != 0) continue;
        size_t at = t.find("THD =");
        if (at != std::string::npos) return std::strtod(t.c_str() + at + 5, nullptr);
    }
    return NAN;
}

// Small, but with awkward forms in it: an angle beyond -180, an exponent of three digits, a whole
// number where a fraction could stand, and \r\n line ends.
const char kTiny[] =
    "Freq, Harmonic, V1, VAngle1, I1, IAngle1\r\n"
    "60, 1.00000, 7200, -30, 100, -60\r\n"
    "300, 5.00000, 144, 10, 20, 170\r\n"
    "420, 7.00000, 72, -200.5, 2.94998E-003, 0\r\n";

// Each kind's file as the readers take it, column for column: the header lines of the kind, the
// records grouped by order with every item in each, exactly the kind's numbers, names in quotes.
TEST_F(Import, WritesEachKindInItsLayout) {
    // The name of this export holds the item's name, "pcc", between "_Mon_" and the final number.
    // The second one, b.csv, is named on the command line wherever it is used.
    std::string a = file("Study_Mon_pcc_2.csv", kTiny);
    std::string b = file("b.csv", kTiny);
    // `expected` is the whole output file, so a shift of one column shows. In percent of the
    // fundamental, 144 of 7200 V is 2 and 20 of 100 A is 20. With bases of 14400 V and 50 A the
    // fundamentals become 50 and 200. In isoln, "sub:PCC" is the pair 1,2 again whatever its case,
    // so it becomes circuit 2 under the names first given. In zsoln, 144 V over 2 A is 72 ohms.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        std::string err;
    } cases[] = {
        {{"vsoln", "--title", "Case A", a, "LOAD 12=" + b},
         "Case A\n"
         "BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "VOLTAGES IN PERCENT OF THE FUNDAMENTAL, CURRENTS IN PERCENT OF THE FUNDAMENTAL, ANGLES IN DEGREES\n"
         "    ORDER,   BUS,         VMAG,      VANG,         IMAG,      IANG,NAME\n"
         "  1.00000,     1, 1.000000E+02,  -30.0000, 1.000000E+02,  -60.0000,\"pcc\"\n"
         "  1.00000,     2, 1.000000E+02,  -30.0000, 1.000000E+02,  -60.0000,\"LOAD 12\"\n"
         "  5.00000,     1, 2.000000E+00,   10.0000, 2.000000E+01,  170.0000,\"pcc\"\n"
         "  5.00000,     2, 2.000000E+00,   10.0000, 2.000000E+01,  170.0000,\"LOAD 12\"\n"
         "  7.00000,     1, 1.000000E+00, -200.5000, 2.949980E-03,    0.0000,\"pcc\"\n"
         "  7.00000,     2, 1.000000E+00, -200.5000, 2.949980E-03,    0.0000,\"LOAD 12\"\n",
         ""},
        {{"vsoln", "--base-volts", "14400", "--base-amps=50", a},
         "Imported from 1 OpenDSS monitor export\n"
         "BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "VOLTAGES IN PERCENT OF 14400 V, CURRENTS IN PERCENT OF 50 A, ANGLES IN DEGREES\n"
         "    ORDER,   BUS,         VMAG,      VANG,         IMAG,      IANG,NAME\n"
         "  1.00000,     1, 5.000000E+01,  -30.0000, 2.000000E+02,  -60.0000,\"pcc\"\n"
         "  5.00000,     1, 1.000000E+00,   10.0000, 4.000000E+01,  170.0000,\"pcc\"\n"
         "  7.00000,     1, 5.000000E-01, -200.5000, 5.899960E-03,    0.0000,\"pcc\"\n",
         ""},
        {{"isoln", "SUB:Pcc=" + a, "pcc:T4/LV=" + b, "sub:PCC=" + b},
         "Imported from 3 OpenDSS monitor exports\n"
         "BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n"
         "    ORDER,  FROM,    TO, CKT,         IMAG,      IANG,FROM NAME,TO NAME\n"
         "  1.00000,     1,     2,   1, 1.000000E+02,  -60.0000,\"SUB\",\"Pcc\"\n"
         "  1.00000,     2,     3,   1, 1.000000E+02,  -60.0000,\"Pcc\",\"T4/LV\"\n"
         "  1.00000,     1,     2,   2, 1.000000E+02,  -60.0000,\"SUB\",\"Pcc\"\n"
         "  5.00000,     1,     2,   1, 2.000000E+01,  170.0000,\"SUB\",\"Pcc\"\n"
         "  5.00000,     2,     3,   1, 2.000000E+01,  170.0000,\"Pcc\",\"T4/LV\"\n"
         "  5.00000,     1,     2,   2, 2.000000E+01,  170.0000,\"SUB\",\"Pcc\"\n"
         "  7.00000,     1,     2,   1, 2.949980E-03,    0.0000,\"SUB\",\"Pcc\"\n"
         "  7.00000,     2,     3,   1, 2.949980E-03,    0.0000,\"Pcc\",\"T4/LV\"\n"
         "  7.00000,     1,     2,   2, 2.949980E-03,    0.0000,\"SUB\",\"Pcc\"\n",
         ""},
        // The scan source's angle turns by h at order h (5 x -170, 7 x -170), and the power flow's
        // row at order 1 is left out.
        {{"zsoln", "--amps", "2", "--source-angle", "-170", a, "far=" + b},
         "Imported from 2 OpenDSS monitor exports\n"
         "IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
         "SCAN SOURCE 2 A AT -170 DEGREES TIMES THE ORDER, POSITIVE SEQUENCE, AT THE FIRST BUS; PAIR 1,1 DRIVING POINT, "
         "1,K TRANSFER\n"
         "IMPEDANCES IN OHMS, ANGLES IN DEGREES; ORDER 1, THE POWER FLOW, LEFT OUT\n"
         "    ORDER,   BUS,   BUS,         ZMAG,      ZANG,NAME,NAME\n"
         "  5.00000,     1,     1, 7.200000E+01,  140.0000,\"pcc\",\"pcc\"\n"
         "  5.00000,     1,     2, 7.200000E+01,  140.0000,\"pcc\",\"far\"\n"
         "  7.00000,     1,     1, 3.600000E+01,  -90.5000,\"pcc\",\"pcc\"\n"
         "  7.00000,     1,     2, 3.600000E+01,  -90.5000,\"pcc\",\"far\"\n",
         "zavrikon-import: note: " + a + ":2: order 1 left out of the scan: OpenDSS samples its monitors there on the "
         "power flow (7200 V), not on the response to the scan source; --keep-order-1 keeps it\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The output option goes in after the kind, which stays the first argument.
        args.insert(args.begin() + 1, {"-o", "out.csv"});
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        // The whole of standard error is compared, so an unexpected note fails the case as well.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(slurp(dir / "out.csv"), c.expected) << c.args[0];
    }
}

// One export written in every style the two builds of OpenDSS and a spreadsheet give it: the
// same solution file from each.
TEST_F(Import, ReadsEveryStyleOfExportAlike) {
    // The styles differ in separators, quotes, line ends and number forms, but not in values. The
    // one with semicolons uses the comma as its decimal mark. The last begins with a byte order
    // mark and has padded names, trailing commas, blank lines, a plus sign and a negative zero.
    const std::string styles[] = {
        kTiny,  // EPRI's OpenDSS
        "Freq,Harmonic,V1,VAngle1,I1,IAngle1\n60, 1.00000, 7200, -30, 100, -60\n300, 5.00000, 144, 10, 20, 170\n"
        "420, 7.00000, 72, -200.5, 2.94998E-003, 0\n",  // DSS C-API's
        "\"Freq\",\"Harmonic\",\"V1\",\"VAngle1\",\"I1\",\"IAngle1\"\r\n\"60\",\"1\",\"7200\",\"-30\",\"100\",\"-60\"\r\n"
        "\"300\",\"5\",\"144\",\"10\",\"20\",\"170\"\r\n\"420\",\"7\",\"72\",\"-200.5\",\"0.00294998\",\"0\"\r\n",
        "Freq;Harmonic;V1;VAngle1;I1;IAngle1\r\n60;1;7200;-30;100;-60\r\n300;5;144;10;20;170\r\n420;7;72;-200,5;0,00294998;0\r\n",
        "Freq\tHarmonic\tV1\tVAngle1\tI1\tIAngle1\n60\t1\t7200\t-30\t100\t-60\n300\t5\t144\t10\t20\t170\n"
        "420\t7\t72\t-200.5\t2.94998E-03\t0\n",
        "\xEF\xBB\xBF Freq , Harmonic , V1 , VAngle1 , I1 , IAngle1 ,\n\n 60 , 1.00000 , 7.2E+003 , -30 , 100 , -60 ,\n"
        "300 ,5 ,144.0, 10, 20, 170\r\n\r\n420, 7.0, +72, -200.50, 2.94998E-003, -0\n\n",
    };
    std::string first;
    for (const std::string& s : styles) {
        // The same file name each time, so the item's name cannot make the outputs differ.
        std::string in = file("x_Mon_m_1.csv", s);
        Result r = run(kImport, {"vsoln", "-o", "out.csv", in}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string out = slurp(dir / "out.csv");
        // The first style sets the reference that the others must match byte for byte.
        if (first.empty()) first = out;
        EXPECT_EQ(out, first) << s;
    }
    // Equal outputs could still be equally wrong, so one record is checked against known values.
    // Order 7 is used because its angle and current are the numbers that the styles spell most
    // differently.
    EXPECT_NE(first.find("  7.00000,     1, 1.000000E+00, -200.5000, 2.949980E-03,"), std::string::npos) << first;
}

// Names: NAME= first, else the monitor's from the file name, cut to 13 bytes with a note; two
// names cut alike are told apart; isoln buses numbered by first appearance, whatever their case,
// parallel branches on further circuits.
TEST_F(Import, NamesAndNumbersItems) {
    std::string in = file("IEEE_519_Mon_mpcc_1.csv", kTiny);
    file("plain.csv", kTiny);
    file("feeder_Mon_a_very_long_monitor_name_12.csv", kTiny);
    file("x_Mon_tail_v2.csv", kTiny);
    file("x_Mon_substation_bus_1_1.csv", kTiny);
    file("x_Mon_substation_bus_2_1.csv", kTiny);
    // The directory has to exist for "./dir=x/../plain.csv" to resolve. That argument holds an
    // equals sign in a path, and the test expects it to be read as a file, not as NAME=file.
    fs::create_directories(dir / "dir=x");
    // The monitor's name ends before a final underscore and number, so "_12" is dropped, but "_v2"
    // belongs to the name. "plain" may appear twice, as neither is cut.
    Result r = run(kImport, {"vsoln", "-o", "out.csv", in, "plain.csv", "feeder_Mon_a_very_long_monitor_name_12.csv",
                             "./x_Mon_tail_v2.csv", "Fourteen chars=plain.csv", "./dir=x/../plain.csv",
                             "x_Mon_substation_bus_1_1.csv", "x_Mon_substation_bus_2_1.csv", "substation_bu=plain.csv"},
                   dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = splitLines(slurp(dir / "out.csv"));
    // Four header lines and nine items at order 1; the loop below indexes that far.
    ASSERT_GE(lines.size(), 13u);
    // Both "substation_bus" names would be cut to "substation_bu", which the last item also bears
    // in full. The cut ones get "~1" and "~2" within the 13 bytes, and the name given in full
    // stays.
    const char* names[] = {"\"mpcc\"",          "\"plain\"",         "\"a_very_long_m\"", "\"tail_v2\"", "\"Fourteen char\"",
                           "\"plain\"",         "\"substation_~1\"", "\"substation_~2\"", "\"substation_bu\""};
    for (int k = 0; k < 9; ++k) {
        // The order takes nine characters and a comma, so the bus number begins at 10,
        // right-aligned in six. The five blanks in the expected text fit numbers of one digit,
        // which is enough for nine items.
        EXPECT_EQ(lines[4 + k].substr(10, 6), "     " + std::to_string(k + 1)) << lines[4 + k];
        EXPECT_EQ(lines[4 + k].substr(lines[4 + k].find('"')), names[k]);
    }
    // A note is given for each name that is cut, in the order of the inputs, and none for the
    // others.
    EXPECT_EQ(r.err,
              "zavrikon-import: note: the name 'a_very_long_monitor_name' is cut to 13 bytes: 'a_very_long_m'\n"
              "zavrikon-import: note: the name 'Fourteen chars' is cut to 13 bytes: 'Fourteen char'\n"
              "zavrikon-import: note: the name 'substation_bus_1' is cut to 13 bytes: 'substation_~1'\n"
              "zavrikon-import: note: the name 'substation_bus_2' is cut to 13 bytes: 'substation_~2'\n");
}

// Through the renderer: each conversion opens as its kind and its charts carry the THD the
// exports give, for the block and conductor asked for.
TEST_F(Import, VoltageChartsCarryTheExportsThd) {
    std::string pcc = data("feeder_Mon_pcc_1.csv"), load = data("feeder_Mon_load12_1.csv");
    auto pccBlocks = readExport(pcc), loadBlocks = readExport(load);
    // The block numbers used below run up to 3, and the checks index these vectors by them.
    ASSERT_EQ(pccBlocks.size(), 3u);
    ASSERT_EQ(loadBlocks.size(), 3u);
    // `block` is an index from 0 into what readExport returns, while the option counts from 1.
    // Without the option the last solve is taken, index 2. The case with --base-volts expects the
    // same THD, since a ratio to the fundamental does not depend on the base.
    struct Case {
        std::vector<std::string> options;
        size_t block;
        int phase;
    } cases[] = {{{}, 2, 1}, {{"--block", "1", "--phase", "3"}, 0, 3}, {{"--block=2", "--base-volts", "7200"}, 1, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"vsoln", "-o", "v.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(pcc);
        if (c.phase == 1) args.push_back(load);  // the load's monitor has one conductor
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Voltage and current of bus 1 go on one chart, so both labels come from a single run of
        // the renderer.
        std::vector<std::string> texts = chartTexts("vsoln", "v.csv", {"--plot", "1:v", "--plot", "1:i"});
        std::string p = std::to_string(c.phase);
        // The label shows one decimal, so it can be off by 0.05; the last 0.001 allows for the
        // arithmetic.
        EXPECT_NEAR(labelThd(texts, "   1-v pcc,"), thd(pccBlocks[c.block], "V" + p), 0.051) << c.block;
        EXPECT_NEAR(labelThd(texts, "   1-i pcc,"), thd(pccBlocks[c.block], "I" + p), 0.051) << c.block;
        if (c.phase == 1) {
            texts = chartTexts("vsoln", "v.csv", {"--plot", "2:v", "--plot", "2:i"});
            EXPECT_NEAR(labelThd(texts, "   2-v load12,"), thd(loadBlocks[c.block], "V1"), 0.051);
            EXPECT_NEAR(labelThd(texts, "   2-i load12,"), thd(loadBlocks[c.block], "I1"), 0.051);
        }
    }
    // The blocks differ, so the test tells them apart.
    EXPECT_GT(std::fabs(thd(pccBlocks[2], "V1") - thd(pccBlocks[0], "V1")), 1.0);
    // The same for the conductors: reading conductor 1 in place of 3 would move the THD far beyond
    // the tolerance.
    EXPECT_GT(std::fabs(thd(pccBlocks[0], "V3") - thd(pccBlocks[0], "V1")), 0.5);
}

TEST_F(Import, BranchChartsCarryTheExportsThd) {
    std::string pcc = data("feeder_Mon_pcc_1.csv"), load = data("feeder_Mon_load12_1.csv");
    auto pccBlocks = readExport(pcc), loadBlocks = readExport(load);
    // Conductor 2 exists in the first export but not in the second, so the run must fail and name
    // the second file.
    Result r = run(kImport, {"isoln", "-o", "i.csv", "--phase", "2", "--block", "2", "SUB:PCC=" + pcc, "PCC:LOAD 12=" + load},
                   dir);
    // Only the load export lacks conductor 2.
    ASSERT_EQ(r.exitCode, 1);
    // Position 0 means that the message about this file is the first thing on standard error, so
    // the good export is not named before it.
    EXPECT_EQ(r.err.find(load + ":1: no column I2"), 0u) << r.err;
    // Without --phase both branches are read from conductor 1, which both exports have.
    r = run(kImport, {"isoln", "-o", "i.csv", "--block", "2", "SUB:PCC=" + pcc, "PCC:LOAD 12=" + load}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts = chartTexts("isoln", "i.csv", {"--plot", "1,2", "--plot", "2,3"});
    // Block 2 is index 1 here. PCC is the end of one branch and the start of the other, and bus
    // number 2 in both labels.
    EXPECT_NEAR(labelThd(texts, "    1 SUB ->     2 PCC,"), thd(pccBlocks[1], "I1"), 0.051);
    EXPECT_NEAR(labelThd(texts, "    2 PCC ->     3 LOAD 12,"), thd(loadBlocks[1], "I1"), 0.051);
}

// The chart's decade labels, top first, and the order at which its magnitude curve stands
// highest, for the pair `key` of the zsoln file `z.csv`.
struct ScanChart {
    std::vector<std::string> decades;
    std::vector<int> xs;     // the curve's points, left to right
    std::vector<int> topXs;  // where it stands highest
};

// A scan: the driving-point curve peaks at the resonance of the export (order 11), on decades set
// by |V| / amps over the scan's own orders; the power flow's row at order 1 is left out unless
// asked for, and kept it spans four decades more.
TEST_F(Import, ScanChartsShowTheExportsResonance) {
    std::string cap = data("scan_Mon_cap_1.csv"), sub = data("scan_Mon_sub_1.csv");
    auto capRows = readExport(cap).at(0);
    // Order 1 from the power flow and fifty orders of the scan.
    ASSERT_EQ(capRows.size(), 51u);
    // Converts with the given options, plots one pair and measures the curve. It writes z.csv and
    // chart.wmf anew on each call.
    auto chart = [&](const std::vector<std::string>& options, const std::string& key) {
        std::vector<std::string> args = {"zsoln", "-o", "z.csv"};
        args.insert(args.end(), options.begin(), options.end());
        Result r = run(kImport, args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<wmf::Prim> prims;
        std::vector<std::string> texts = chartTexts("zsoln", "z.csv", {"--plot", key}, &prims);
        ScanChart out;
        // A decade label is five characters such as "1e+03", which tells it from the names, the
        // angles and the orders.
        for (const auto& t : texts)
            if (t.size() == 5 && t[1] == 'e') out.decades.push_back(t);
        std::vector<std::pair<int, int>> points;
        for (const auto& q : prims)
            if (q.type == wmf::Prim::Line && q.color == RGB(255, 0, 0) && q.y1 < 207 && q.y0 < 207) {
                // Only red lines wholly above y = 207 get here, the edge between the panels, so
                // the angle curve is left out.
                points.push_back({q.x0, q.y0});
                points.push_back({q.x1, q.y1});
            }
        for (auto& p : points) out.xs.push_back(p.first);
        std::sort(out.xs.begin(), out.xs.end());
        // Neighbouring segments share a point, so each x is kept once. What remains is one x per
        // order, provided no two orders fall on the same pixel column.
        out.xs.erase(std::unique(out.xs.begin(), out.xs.end()), out.xs.end());
        int top = INT_MAX;
        // y grows downwards, so the highest point has the smallest y. More than one point can
        // share it.
        for (auto& p : points) top = std::min(top, p.second);
        for (auto& p : points)
            if (p.second == top) out.topXs.push_back(p.first);
        return out;
    };
    // The power of ten at or beyond v, written as the chart writes it: 37 gives "1e+02" upwards
    // and "1e+01" downwards. An exact power of ten gives itself both ways.
    auto decade = [](double v, bool up) {
        char s[16];
        std::snprintf(s, sizeof s, "%.0e", std::pow(10.0, up ? std::ceil(std::log10(v)) : std::floor(std::log10(v))));
        return std::string(s);
    };
    // `amps` is the current the conversion divides by and `keep` says whether order 1 stays in.
    // The third case converts conductor 3 but is checked against V1, so it relies on the two
    // having the same decades and the same peak.
    struct Case {
        std::vector<std::string> options;
        double amps;
        bool keep;
    } cases[] = {{{cap, sub}, 1, false}, {{"--amps", "10", cap, sub}, 10, false}, {{"--phase", "3", "--amps=0.1", cap}, 0.1, false},
                 {{"--keep-order-1", cap, sub}, 1, true}};
    for (const Case& c : cases) {
        double top = 0, bottom = 1e30;
        // The search for the peak begins at index 1 even when order 1 is kept, because the power
        // flow's voltage would otherwise win.
        size_t peak = 1, first = c.keep ? 0 : 1;
        for (size_t k = first; k < capRows.size(); ++k) {
            top = std::max(top, capRows[k]["V1"] / c.amps);
            bottom = std::min(bottom, capRows[k]["V1"] / c.amps);
            if (k > 1 && capRows[k]["V1"] > capRows[peak]["V1"]) peak = k;
        }
        // Pins the sample data: the checks below mean something only if the export has its
        // resonance at order 11.
        ASSERT_EQ(capRows[peak]["Harmonic"], 11.0);
        ScanChart z = chart(c.options, "1,1");
        ASSERT_FALSE(z.decades.empty());
        // Labels are drawn from the top down, so the first is the upper end of the scale and the
        // last the lower.
        EXPECT_EQ(z.decades.front(), decade(top, true)) << c.amps << c.keep;
        EXPECT_EQ(z.decades.back(), decade(bottom, false)) << c.amps << c.keep;
        // One point for each order converted: 51 when order 1 is kept and 50 when it is left out.
        ASSERT_EQ(z.xs.size(), capRows.size() - first);
        if (!c.keep) {  // the curve stands highest at the resonance (a neighbour may tie it, a pixel apart)
            // `peak` counts rows of the export and `xs` the points drawn, which begin at row
            // `first`, hence the difference.
            EXPECT_TRUE(std::count(z.topXs.begin(), z.topXs.end(), z.xs.at(peak - first))) << c.amps;
        }
    }
    // Kept, the power flow stands four decades above the scan.
    EXPECT_EQ(chart({"--keep-order-1", cap}, "1,1").decades.front(), "1e+04");
    // Both pairs open; the transfer pair carries the second monitor's name.
    Result r = run(kImport, {"zsoln", "-o", "z.csv", cap, sub}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts = chartTexts("zsoln", "z.csv", {"--plot", "1,1", "--plot", "1,2"});
    // Finding "sub" in the legend shows that bus 2 of the pair 1,2 took its name from the second
    // export.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "    2 sub"), texts.end());
}

// Real exports of OpenDSS's own examples: a harmonicT study (every solve, every conductor, THD
// through the charts) and the IEEE 123-bus frequency scan (its power flow left out; a conductor's
// angle of the positive-sequence scan taken against its own in the source, 0, -120 or +120).
TEST_F(Import, RealExportsOfOpenDss) {
    std::string mpcc = data("IEEE_519_Mon_mpcc_1.csv");
    auto blocks = readExport(mpcc);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t b = 0; b < blocks.size(); ++b) {
        // With --phase all the three conductors become buses 1 to 3 of one file, so a single
        // conversion per solve covers them.
        Result r = run(kImport, {"vsoln", "-o", "v.csv", "--phase", "all", "--block", std::to_string(b + 1), mpcc}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int c = 1; c <= 3; ++c) {
            std::string key = std::to_string(c);
            std::vector<std::string> texts = chartTexts("vsoln", "v.csv", {"--plot", key + ":v", "--plot", key + ":i"});
            // The conductor's number shows twice, as the bus number in front and as the end of the
            // name: "   2-v mpcc.2,".
            std::string name = "   " + key + "-v mpcc." + key + ",";
            EXPECT_NEAR(labelThd(texts, name), thd(blocks[b], "V" + key), 0.051) << b << " " << c;
            EXPECT_NEAR(labelThd(texts, "   " + key + "-i mpcc." + key + ","), thd(blocks[b], "I" + key), 0.051) << b;
        }
    }
    std::string mscan = data("ieee123_Mon_mscan.csv");
    auto scan = readExport(mscan).at(0);
    for (int k = 1; k <= 3; ++k) {
        std::string phase = std::to_string(k);
        Result r = run(kImport, {"zsoln", "-o", "z.csv", "--phase", phase, mscan}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The note gives the voltage of the conductor asked for, so it also shows that --phase
        // reached the row at order 1.
        EXPECT_EQ(r.err, "zavrikon-import: note: " + mscan + ":2: order 1 left out of the scan: OpenDSS samples its "
                  "monitors there on the power flow (" + (k == 1 ? "2403.43" : k == 2 ? "2400.94" : "2403.56") +
                  " V), not on the response to the scan source; --keep-order-1 keeps it\n");
        auto rec = records(slurp(dir / "z.csv"), 5);
        // Order 1 is gone, so record j belongs to row j + 1 of the export.
        ASSERT_EQ(rec.size(), scan.size() - 1);
        std::vector<double> fromFirst;  // each order's angle less conductor 1's, as the export has it
        for (size_t j = 0; j < rec.size(); ++j) {
            const ExportRow& row = scan[j + 1];
            EXPECT_EQ(std::strtof(rec[j][0].c_str(), nullptr), static_cast<float>(row.at("Harmonic")));
            // Without --amps the source is 1 A, so the ohms equal the export's volts. The
            // tolerance is relative because the file keeps seven significant digits.
            EXPECT_NEAR(std::strtod(rec[j][3].c_str(), nullptr), row.at("V" + phase), 1e-5 * row.at("V1"));
            double angle = std::strtod(rec[j][4].c_str(), nullptr);
            // The source's own angle is taken off: -120 for conductor 2 adds 120, and -240 for
            // conductor 3 adds 240, the same as -120 after wrapping.
            EXPECT_NEAR(angle, wrapped(row.at("VAngle" + phase) + (k == 2 ? 120.0 : k == 3 ? -120.0 : 0.0)), 1e-4);
            // Wrapped before fabs, so that 179 and -179 count as 2 degrees apart and not 358.
            fromFirst.push_back(std::fabs(wrapped(angle - row.at("VAngle1"))));
        }
        // The feeder is not balanced, but most orders' conductors then lie within a few degrees.
        std::nth_element(fromFirst.begin(), fromFirst.begin() + static_cast<long>(fromFirst.size() / 2), fromFirst.end());
        EXPECT_LT(fromFirst[fromFirst.size() / 2], 10.0) << phase;
    }
}

// A user's list of harmonics solved in its own order, twice: each solve one block, its orders in
// rising order (before, the export made two blocks of a solve and lost its first orders).
TEST_F(Import, SolvesOutOfOrderAreOneBlock) {
    std::string drive = data("feeder_Mon_drive_1.csv");
    auto blocks = readExport(drive);
    // Two solves, though neither lists its orders in rising order.
    ASSERT_EQ(blocks.size(), 2u);
    // Without an option the last solve is expected, index 1; "--block 1" asks for index 0.
    for (const auto& [options, block] : std::vector<std::pair<std::vector<std::string>, size_t>>{{{}, 1}, {{"--block", "1"}, 0}}) {
        std::vector<std::string> args = {"vsoln", "-o", "v.csv"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(drive);
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto rec = records(slurp(dir / "v.csv"), 4);
        std::vector<std::string> orders;
        for (const auto& f : rec) orders.push_back(strip(f[0]));
        // The full list is compared, so an order that is lost, doubled or out of place fails.
        EXPECT_EQ(orders, (std::vector<std::string>{"1.00000", "3.00000", "5.00000", "7.00000", "9.00000", "11.00000",
                                                    "13.00000", "15.00000"}));
        std::vector<std::string> texts = chartTexts("vsoln", "v.csv", {"--plot", "1:v", "--plot", "1:i"});
        EXPECT_NEAR(labelThd(texts, "   1-v drive,"), thd(blocks[block], "V1"), 0.051);
        EXPECT_NEAR(labelThd(texts, "   1-i drive,"), thd(blocks[block], "I1"), 0.051);
    }
    Result r = run(kImport, {"zsoln", "-o", "z.csv", drive}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Eight orders less order 1, which a scan leaves out.
    EXPECT_EQ(records(slurp(dir / "z.csv"), 5).size(), 7u);  // every harmonic of the last solve
}

// Rounding is zero: a conductor that feeds nothing has 0 A at the fundamental and 1e-16 A above
// it, far below 1e-9 of the monitor's largest current; where a refusal remains, every file that
// shows one is named.
TEST_F(Import, RoundingReadsAsZero) {
    std::string drive = data("feeder_Mon_drive_1.csv");
    // Conductor 3 carries the rounding. Taken at face value, a current of 1e-16 A over a
    // fundamental of 0 A would be refused like the files below; read as zero it gives a plain 0
    // percent.
    Result r = run(kImport, {"vsoln", "-o", "v.csv", "--phase", "3", drive}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& f : records(slurp(dir / "v.csv"), 4)) {
        if (strip(f[1]) != "1") continue;
        // Field 4 is the current's magnitude and field 2 the voltage's.
        EXPECT_EQ(strip(f[4]), "0.000000E+00") << f[0];
        EXPECT_NE(strip(f[2]), "0.000000E+00") << f[0];  // the voltage is no rounding
    }
    const std::string header = "Freq, Harmonic, V1, VAngle1, I1, IAngle1\r\n";
    // Here the values above a zero fundamental are real, 144 V in one file and 20 A in the other,
    // so no percentage can be formed without a base.
    std::string a = file("a.csv", header + "60, 1.00000, 0, 0, 100, -60\r\n300, 5.00000, 144, 10, 20, 170\r\n");
    std::string b = file("b.csv", header + "60, 1.00000, 7200, 0, 0, 0\r\n300, 5.00000, 144, 10, 20, 170\r\n");
    file("out.csv", "the old file\n");
    r = run(kImport, {"vsoln", "-o", "out.csv", "a.csv", "b.csv"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "a.csv:2: the fundamental voltage is 0 but order 5 has 144 V: give --base-volts\n"
              "b.csv:2: the fundamental current is 0 but order 5 has 20 A: give --base-amps\n");
    // A refused run leaves an existing output file untouched.
    EXPECT_EQ(slurp(dir / "out.csv"), "the old file\n");
}

// The scan source's angle and sequence: Z's angle is VAngle less h x DEG and the conductor's own
// angle in the source (positive sequence: 0, -120, -240; zero: 0; none: h times those).
TEST_F(Import, ScanAnglesFollowTheSource) {
    std::string cap = data("scan_Mon_cap_1.csv");
    auto rows = readExport(cap).at(0);
    // `deg` is the source angle given on the command line, and it is multiplied by the order in
    // each case. `own` is multiplied by the order only when `turns` is set, which is what the
    // sequence "none" means here.
    struct Case {
        std::vector<std::string> options;
        int phase;
        double deg;
        double own;      // the conductor's own angle at order 1
        bool turns;      // it turns with the order
    } cases[] = {
        {{}, 1, 0, 0, false},
        {{"--phase", "2"}, 2, 0, -120, false},
        {{"--phase", "3", "--sequence", "positive"}, 3, 0, -240, false},
        {{"--phase", "2", "--source-angle", "30"}, 2, 30, -120, false},
        {{"--phase=2", "--sequence=zero"}, 2, 0, 0, false},
        {{"--phase", "3", "--sequence", "none", "--source-angle", "-15"}, 3, -15, -240, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zsoln", "-o", "z.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(cap);
        Result r = run(kImport, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto rec = records(slurp(dir / "z.csv"), 5);
        ASSERT_EQ(rec.size(), rows.size() - 1);
        std::string p = std::to_string(c.phase);
        for (size_t j = 0; j < rec.size(); ++j) {
            double h = rows[j + 1].at("Harmonic");
            // At order 5, conductor 2 with a source angle of 30 has 5 x 30 - 120 = 30 degrees
            // taken off. Conductor 3 with "none" and -15 has 5 x (-15) + 5 x (-240) = -1275.
            double source = h * c.deg + (c.turns ? h : 1.0) * c.own;
            // The files carry angles with four decimals, hence the tolerance of 1e-4.
            EXPECT_NEAR(std::strtod(rec[j][4].c_str(), nullptr), wrapped(rows[j + 1].at("VAngle" + p) - source), 1e-4)
                << c.phase << " " << h;
        }
    }
    // The fixture is a positive-sequence scan: each conductor then gives the first one's angle.
    Result r = run(kImport, {"zsoln", "-o", "z2.csv", "--phase", "2", cap}, dir);
    ASSERT_EQ(r.exitCode, 0);
    r = run(kImport, {"zsoln", "-o", "z1.csv", cap}, dir);
    ASSERT_EQ(r.exitCode, 0);
    auto one = records(slurp(dir / "z1.csv"), 5), two = records(slurp(dir / "z2.csv"), 5);
    for (size_t j = 0; j < one.size(); ++j)
        EXPECT_NEAR(std::strtod(one[j][4].c_str(), nullptr), std::strtod(two[j][4].c_str(), nullptr), 2e-3) << j;
}

// --phase all: each conductor of each monitor its own bus (branch, pair), named within 13 bytes
// with its conductor at the end.
TEST_F(Import, EveryConductorAtOnce) {
    std::string pcc = data("feeder_Mon_pcc_1.csv"), load = data("feeder_Mon_load12_1.csv");
    // Order 1 alone is enough, since each item has one record per order; the names come out once
    // each, in the order of the items.
    auto names = [&](const std::string& text, int headerLines, size_t column) {
        std::vector<std::string> out;
        for (const auto& f : records(text, headerLines))
            if (strip(f[0]) == "1.00000") out.push_back(f.at(column));
        return out;
    };
    // The second export has one conductor, so the file gets three buses from the first and one
    // from the second, numbered 1 to 4.
    Result r = run(kImport, {"vsoln", "-o", "v.csv", "--phase", "all", pcc, "a_very_long_monitor=" + load}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The ending ".1" counts towards the 13 bytes, so the long name is cut to 11 before it is
    // added: "a_very_long" and ".1".
    EXPECT_EQ(names(slurp(dir / "v.csv"), 4, 6),
              (std::vector<std::string>{"\"pcc.1\"", "\"pcc.2\"", "\"pcc.3\"", "\"a_very_long.1\""}));
    EXPECT_NE(slurp(dir / "v.csv").find("CONDUCTOR"), std::string::npos);
    auto blocks = readExport(pcc);
    std::vector<std::string> texts = chartTexts("vsoln", "v.csv", {"--plot", "3:v"});
    // Bus 3 is conductor 3 of the first export, and block index 2 is its last solve, the one taken
    // by default.
    EXPECT_NEAR(labelThd(texts, "   3-v pcc.3,"), thd(blocks[2], "V3"), 0.051);

    r = run(kImport, {"isoln", "-o", "i.csv", "--phase=all", "SUB:PCC=" + pcc}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> branches;
    for (const auto& f : records(slurp(dir / "i.csv"), 4))
        if (strip(f[0]) == "1.00000") branches.push_back(strip(f[1]) + "," + strip(f[2]) + " " + f[6] + "->" + f[7]);
    // Conductors do not become parallel circuits of one pair: each has its own two buses, so the
    // numbers run 1,2 then 3,4 then 5,6.
    EXPECT_EQ(branches, (std::vector<std::string>{"1,2 \"SUB.1\"->\"PCC.1\"", "3,4 \"SUB.2\"->\"PCC.2\"",
                                                  "5,6 \"SUB.3\"->\"PCC.3\""}));

    r = run(kImport, {"zsoln", "-o", "z.csv", "--phase", "all", data("scan_Mon_cap_1.csv"), data("scan_Mon_sub_1.csv")}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> pairs;
    for (const auto& f : records(slurp(dir / "z.csv"), 5))
        if (strip(f[0]) == "1.50000") pairs.push_back(strip(f[1]) + "," + strip(f[2]) + " " + f[6]);
    // The first export gives each conductor its own driving point. The second has one conductor,
    // whose transfer pair starts at bus 1, the same conductor of the first export.
    EXPECT_EQ(pairs, (std::vector<std::string>{"1,1 \"cap.1\"", "2,2 \"cap.2\"", "3,3 \"cap.3\"", "1,4 \"sub.1\""}));
    texts = chartTexts("zsoln", "z.csv", {"--plot", "2,2"});
    EXPECT_NE(std::find(texts.begin(), texts.end(), "    2 cap.2"), texts.end());

    // A header the export rule takes whose columns name no conductor: every conductor of none is
    // refused as conductor 1 is, not written as a solution file without a record (found by fuzzing).
    std::string none = file("odd_Mon_m_1.csv", "Freq, Harmonic, V1;x, VAngle1\n60, 1, 7200, 0\n300, 5, 72, 10\n");
    // An earlier step wrote v.csv, so it is removed to let the last check tell whether this run
    // wrote one.
    fs::remove(dir / "v.csv");
    r = run(kImport, {"vsoln", "-o", "v.csv", "--phase", "all", none}, dir);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no column V1: the monitor has 0 conductors"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "v.csv"));
}

// Many exports are read at once, on threads: each comes out as if read alone, in the order given.
TEST_F(Import, ManyExportsReadAtOnce) {
    std::vector<std::string> args = {"vsoln", "-o", "v.csv"};
    const int kCount = 300;
    for (int k = 1; k <= kCount; ++k) {
        std::string text = std::string(kTiny);
        // 7001 to 7300 have four digits like the text they replace. With a fundamental of its own,
        // each file has percentages of its own, so a result put in the wrong place shows.
        text.replace(text.find("7200"), 4, std::to_string(7000 + k));  // each its own fundamental
        // Odd files lose their \r, so both kinds of line end are mixed within one run.
        if (k % 2) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        args.push_back(file("m" + std::to_string(k) + "_Mon_bus" + std::to_string(k) + "_1.csv", text));
    }
    Result r = run(kImport, args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto rec = records(slurp(dir / "v.csv"), 4);
    // Three orders for each of the 300 exports.
    ASSERT_EQ(rec.size(), 3u * kCount);
    for (int k = 1; k <= kCount; ++k) {
        // The records are grouped by order: indexes 0 to 299 hold order 1 and 300 to 599 order 5,
        // so bus k is at 300 + k - 1.
        const auto& fifth = rec[static_cast<size_t>(kCount + k - 1)];  // order 5 of bus k
        EXPECT_EQ(strip(fifth[1]), std::to_string(k));
        EXPECT_EQ(fifth[6], "\"bus" + std::to_string(k) + "\"");
        // For bus 1 this is 14400 / 7001 = 2.05685 percent. The tolerance covers the seven digits
        // that the file keeps.
        EXPECT_NEAR(std::strtod(fifth[2].c_str(), nullptr), 100.0 * 144 / (7000 + k), 1e-5);
    }
}

// Refused inputs: "FILE:LINE: reason" for each file that shows one, exit 1, and OUT as it was,
// nothing beside it.
TEST_F(Import, RefusesBadInputAndWritesNothing) {
    const std::string header = "Freq, Harmonic, V1, VAngle1, I1, IAngle1\n";
    const std::string good = header + "60, 1.00000, 7200, -30, 100, -60\n300, 5.00000, 144, 10, 20, 170\n";
    // One input per case with the start of the message it must give. `extra` holds options or a
    // second export. An empty `text` means that x.csv is not created, which is the case of the
    // missing file.
    struct Case {
        const char* what;
        std::string kind;
        std::string text;             // the export x.csv (none when empty, unless `empty`)
        std::vector<std::string> extra;
        std::string message;          // after "x.csv" (or as given when it starts with '/')
    } cases[] = {
        {"no fundamental", "vsoln", header + "180, 3.00000, 1, 0, 1, 0\n300, 5.00000, 1, 0, 1, 0\n", {},
         ":2: block 1 has no order 1: vsoln needs the fundamental"},
        {"an order twice in a solve", "isoln", good + "180, 3.00000, 1, 0, 1, 0\n300, 5.00000, 1, 0, 1, 0\n", {},
         ":5: order 5 twice in block 1 (lines 3 and 5): each order once a solve"},
        {"a time-mode export", "vsoln", "hour, t(sec), V1, VAngle1, I1, IAngle1\n1, 0, 7200, 0, 100, 0\n", {},
         ":1: a time-mode export (hour, t(sec)): solve mode=harmonics before Export monitors"},
        {"a power monitor", "isoln", "Freq, Harmonic, P1 (kW), Q1 (kvar)\n60, 1.00000, 1, 1\n", {},
         ":1: a harmonic-mode monitor export without voltages and currents: a power monitor (mode=1)"},
        {"no monitor export", "zsoln", "Bus, V1, V2\nA, 1, 2\n", {},
         ":1: not an OpenDSS harmonic-mode monitor export (its header has no Harmonic, V1 or I1 column)"},
        {"a short row", "vsoln", good + "420, 7.00000, 1, 0, 1\n", {}, ":4: 5 fields where the header has 6"},
        {"a long row", "zsoln", good + "420, 7.00000, 1, 0, 1, 0, 9\n", {}, ":4: 7 fields where the header has 6"},
        {"not a number", "vsoln", good + "420, 7.00000, 1, 0, -nan, 0\n", {}, ":4: column I1: not a readable number: '-nan'"},
        {"a number of two points", "zsoln", header + "60, 1.0.0, 1, 0, 1, 0\n", {}, ":2: column Harmonic: not a readable number: '1.0.0'"},
        {"beyond single precision", "vsoln", good + "420, 7.00000, 1e39, 0, 1, 0\n", {}, ":4: column V1: not a readable number: '1e39'"},
        {"order zero", "zsoln", header + "0, 0.00000, 1, 0, 1, 0\n", {}, ":2: harmonic order 0.00000: not above 0"},
        {"no such conductor", "vsoln", good, {"--phase", "2"},
         ":1: no column V2: the monitor has 1 conductor and vsoln needs V, VAngle, I and IAngle"},
        {"no such block", "vsoln", good, {"--block", "2"}, ": no block 2: the export holds 1 solve"},
        {"an empty file", "vsoln", "\n\n", {}, ": empty: not a monitor export"},
        {"a header alone", "zsoln", header, {}, ": a header but no rows"},
        {"a scan of the power flow alone", "zsoln", header + "60, 1.00000, 7200, -30, 100, -60\n", {},
         ": block 1 holds the power flow's row alone: no order of a scan (--keep-order-1 keeps it)"},
        {"a missing file", "vsoln", "", {}, ": cannot open: No such file or directory"},
        {"a zero fundamental", "vsoln", header + "60, 1.00000, 0, 0, 100, -60\n300, 5.00000, 144, 10, 20, 170\n", {},
         ":2: the fundamental voltage is 0 but order 5 has 144 V: give --base-volts"},
        {"exports of other orders", "vsoln", good, {"y.csv"},
         "/y.csv:4: order 7 is not in x.csv (block 1): the exports must hold the same orders"},
        {"a bad second export", "vsoln", good, {"z.csv"}, "/z.csv:2: 5 fields where the header has 6"},
    };
    // Holds an order 7 that x.csv lacks, so it is sound by itself and refused only beside x.csv.
    file("y.csv", good + "420, 7.00000, 1, 0, 1, 0\n");
    file("z.csv", header + "60, 1.00000, 7200, -30, 100\n");
    for (const Case& c : cases) {
        fs::remove(dir / "x.csv");
        if (!c.text.empty()) file("x.csv", c.text);
        file("out.csv", "the old file\n");
        // Taken after the inputs are in place, so a difference later can only come from the
        // importer.
        std::vector<std::string> before = listing();
        std::vector<std::string> args = {c.kind, "-o", "out.csv"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // x.csv has to come before a second export, since the first one sets the orders that the
        // others are compared with. With no second export `at` is the end, and x.csv is simply
        // appended.
        auto at = std::find(args.begin(), args.end(), "y.csv");
        if (at == args.end()) at = std::find(args.begin(), args.end(), "z.csv");
        args.insert(at, c.kind == "isoln" ? "A:B=x.csv" : "x.csv");
        if (c.kind == "isoln")
            for (auto& a : args)
                if (a == "y.csv" || a == "z.csv") a = "B:C=" + a;
        Result r = run(kImport, args, dir);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        // A leading slash marks a message about another file. It is dropped, and the rest already
        // begins with that file's name.
        std::string expected = c.message[0] == '/' ? c.message.substr(1) : "x.csv" + c.message;
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.what << ": " << r.err;
        // One newline means one line: a single cause must not give a chain of messages.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_EQ(slurp(dir / "out.csv"), "the old file\n") << c.what;
        // Equal listings show that no temporary file was left beside the output.
        EXPECT_EQ(listing(), before) << c.what;
    }
    // Every file that shows a fault is named, each on its line, in the order given.
    file("bad1.csv", header + "60, 1.00000, x, 0, 1, 0\n");
    file("bad2.csv", "hour, t(sec), V1, VAngle1, I1, IAngle1\n");
    // A sound file stands between the bad ones and must not be named. The messages follow the
    // order of the arguments, although the kinds of failure differ: a bad value, a wrong header
    // and a file that does not open.
    Result r = run(kImport, {"vsoln", "-o", "out.csv", "bad1.csv", "y.csv", "bad2.csv", "missing.csv"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bad1.csv:2: column V1: not a readable number: 'x'\n"
                     "bad2.csv:1: a time-mode export (hour, t(sec)): solve mode=harmonics before Export monitors\n"
                     "missing.csv: cannot open: No such file or directory\n");
    // A real time-mode export of OpenDSS's.
    r = run(kImport, {"vsoln", "-o", "out.csv", data("ieee123_Mon_feedervi.csv")}, dir);
    EXPECT_EQ(r.exitCode, 1);
    // Searched for within the text, because the message begins with the path of the sample.
    EXPECT_NE(r.err.find(":1: a time-mode export (hour, t(sec)): solve mode=harmonics before Export monitors"), std::string::npos);
}

// The command line as a script writer tries it: each spelling that works, each trap refused with
// one line (exit 2, nothing written); no argument at all shows the usage on standard error.
TEST_F(Import, CommandLines) {
    file("m.csv", kTiny);
    file("s.csv", std::string(kTiny) + "");
    // Written: exit 0 and the file exists. Refused: exit 2 and one line of error. Usage: exit 2
    // with the usage on standard error. Help: exit 0 with the usage on standard output.
    enum Want { Written, Refused, Usage, Help };
    // The cases cover both places for the kind, options before and after the inputs, values given
    // after a space or an equals sign, and numbers just outside their range. Options of one kind
    // given to another are refused, not ignored.
    struct Case {
        std::vector<std::string> args;
        Want want;
        const char* says;  // the start of standard error's one line after "zavrikon-import: " (Refused)
    } cases[] = {
        // What works, every spelling kept.
        {{"vsoln", "-o", "out.csv", "m.csv"}, Written, ""},
        {{"vsoln", "--output", "out.csv", "m.csv"}, Written, ""},
        {{"vsoln", "--output=out.csv", "m.csv"}, Written, ""},
        {{"VSOLN", "-o", "out.csv", "m.csv"}, Written, ""},
        {{"zbus", "-o", "out.csv", "m.csv"}, Written, ""},
        {{"Zbus", "-o", "out.csv", "--amps", "2", "m.csv"}, Written, ""},
        {{"-o", "out.csv", "--kind", "vsoln", "m.csv"}, Written, ""},
        {{"--kind=isoln", "-o", "out.csv", "A:B=m.csv"}, Written, ""},
        {{"vsoln", "--kind", "VSOLN", "-o", "out.csv", "m.csv"}, Written, ""},
        {{"vsoln", "m.csv", "-o", "out.csv", "--phase", "1", "--block", "1"}, Written, ""},
        {{"vsoln", "-o", "out.csv", "--phase", "ALL", "m.csv"}, Written, ""},
        {{"zsoln", "-o", "out.csv", "--keep-order-1", "--sequence", "zero", "m.csv"}, Written, ""},
        {{"zsoln", "-o", "out.csv", "--sequence=pos", "--source-angle=-30", "m.csv"}, Written, ""},
        {{"vsoln", "-o", "out.csv", "--", "m.csv"}, Written, ""},
        {{"vsoln", "-o", "out.csv", "NAME=m.csv"}, Written, ""},
        // The traps.
        {{}, Usage, ""},
        {{"psoln", "-o", "out.csv", "m.csv"}, Refused, "unknown kind: psoln"},
        {{"-o", "out.csv", "m.csv"}, Refused, "a kind (vsoln, isoln or zsoln) is needed first"},
        {{"vsoln", "--kind", "isoln", "-o", "out.csv", "m.csv"}, Refused, "two kinds given"},
        {{"vsoln", "m.csv"}, Refused, "-o OUT is needed"},
        {{"vsoln", "-o", "out.csv"}, Refused, "no monitor export given"},
        {{"vsoln", "-o"}, Refused, "-o needs a file"},
        {{"vsoln", "-o", "out.csv", "--phase", "0", "m.csv"}, Refused, "--phase: not a conductor"},
        {{"vsoln", "-o", "out.csv", "--phase", "1.5", "m.csv"}, Refused, "--phase: not a conductor"},
        {{"vsoln", "-o", "out.csv", "--phase", "every", "m.csv"}, Refused, "--phase: not a conductor (1 to 999, or all)"},
        {{"vsoln", "-o", "out.csv", "--block", "last", "m.csv"}, Refused, "--block: not a block"},
        {{"vsoln", "-o", "out.csv", "--amps", "2", "m.csv"}, Refused, "--amps is for zsoln only"},
        {{"vsoln", "-o", "out.csv", "--sequence", "zero", "m.csv"}, Refused, "--sequence is for zsoln only"},
        {{"isoln", "-o", "out.csv", "--keep-order-1", "A:B=m.csv"}, Refused, "--keep-order-1 is for zsoln only"},
        {{"zsoln", "-o", "out.csv", "--keep-order-1=yes", "m.csv"}, Refused, "--keep-order-1 takes no value"},
        {{"zsoln", "-o", "out.csv", "--sequence", "negative", "m.csv"}, Refused, "--sequence: positive, zero or none"},
        {{"zsoln", "-o", "out.csv", "--base-volts", "7200", "m.csv"}, Refused, "--base-volts is for vsoln only"},
        {{"isoln", "-o", "out.csv", "--source-angle", "30", "A:B=m.csv"}, Refused, "--source-angle is for zsoln only"},
        {{"zsoln", "-o", "out.csv", "--amps", "0", "m.csv"}, Refused, "--amps: not a current above 0"},
        {{"zsoln", "-o", "out.csv", "--amps=-1", "m.csv"}, Refused, "--amps: not a current above 0"},
        {{"vsoln", "-o", "out.csv", "--base-amps", "inf", "m.csv"}, Refused, "--base-amps: not a current above 0"},
        {{"zsoln", "-o", "out.csv", "--source-angle", "", "m.csv"}, Refused, "--source-angle: not an angle"},
        {{"isoln", "-o", "out.csv", "m.csv"}, Refused, "an isoln input is FROM:TO=MONITOR.csv"},
        {{"isoln", "-o", "out.csv", "AB=m.csv"}, Refused, "an isoln input is FROM:TO=MONITOR.csv"},
        {{"isoln", "-o", "out.csv", "A:a=m.csv"}, Refused, "a branch joins two buses"},
        {{"isoln", "-o", "out.csv", ":B=m.csv"}, Refused, "bus names must be non-empty"},
        {{"vsoln", "-o", "out.csv", "say \"hi\"=m.csv"}, Refused, "a NAME must be non-empty"},
        {{"vsoln", "-o", "out.csv", "=m.csv"}, Refused, "a NAME must be non-empty"},
        {{"vsoln", "-o", "out.csv", "NAME="}, Refused, "no file in NAME="},
        {{"vsoln", "-o", "out.csv", "--title", "two\nlines", "m.csv"}, Refused, "--title: one line"},
        {{"vsoln", "-o", "out.csv", "--colour", "m.csv"}, Refused, "unknown option: --colour"},
        {{"--help"}, Help, ""},
        {{"zsoln", "-o", "o.csv", "-h"}, Help, ""},
    };
    for (const Case& c : cases) {
        // Removed before each case, so that the file can only come from the case at hand.
        fs::remove(dir / "out.csv");
        Result r = run(kImport, c.args, dir);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        switch (c.want) {
            case Written:
                EXPECT_EQ(r.exitCode, 0) << shown << r.err;
                EXPECT_TRUE(fs::exists(dir / "out.csv")) << shown;
                break;
            case Refused:
                // Exit 2 stands for a wrong command line, while the other tests expect exit 1 for
                // input or output that fails.
                EXPECT_EQ(r.exitCode, 2) << shown;
                // rfind with position 0 can match only at the start, so it tests for a prefix
                // without searching the rest of the text.
                EXPECT_EQ(r.err.rfind(std::string("zavrikon-import: ") + c.says, 0), 0u) << shown << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
                EXPECT_FALSE(fs::exists(dir / "out.csv")) << shown;
                break;
            case Usage:
                EXPECT_EQ(r.exitCode, 2) << shown;
                // Nothing on standard output, so a script that pipes the result does not take the
                // usage for data.
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err.rfind("usage: zavrikon-import", 0), 0u) << r.err;
                break;
            case Help:
                // Help wins over an incomplete command line: the second help case names a kind and
                // an output but no export.
                EXPECT_EQ(r.exitCode, 0) << shown;
                EXPECT_EQ(r.out.rfind("usage: zavrikon-import", 0), 0u) << r.out;
                EXPECT_NE(r.out.find("--keep-order-1"), std::string::npos);
                break;
        }
    }
    Result r = run(kImport, {"--version"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    // 16 is the length of "zavrikon-import " with its blank; the version after it is left open.
    EXPECT_EQ(r.out.compare(0, 16, "zavrikon-import "), 0) << r.out;
}

// A file that cannot be written leaves the old one whole and nothing beside it; a device is
// written in place.
TEST_F(Import, AFailedWriteLeavesNothing) {
    std::string in = file("m.csv", kTiny);
    file("out.csv", "the old file\n");
    // The variable makes the write fail as if the disk were full, without the need for a full
    // disk.
    Result r = run(kImportFaults, {"vsoln", "-o", "out.csv", in}, dir, "ZV_IMPORT_FAIL_WRITE=1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "out.csv: cannot write: No space left on device\n");
    EXPECT_EQ(slurp(dir / "out.csv"), "the old file\n");
    // Just the input and the old output remain, so an unfinished new file has been cleared away.
    EXPECT_EQ(listing(), (std::vector<std::string>{"m.csv", "out.csv"}));

    // The success shows that the failure above came from the variable and not from this build. The
    // file written here is also what the later outputs are compared with.
    r = run(kImportFaults, {"vsoln", "-o", "out.csv", in}, dir);  // the same build without the fault
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(dir / "out.csv").compare(0, 14, "Imported from "), 0);

    r = run(kImport, {"vsoln", "-o", "no/such/dir/out.csv", in}, dir);
    EXPECT_EQ(r.exitCode, 1);
    // Told apart from the failed write by its wording: here the file could not even be created.
    EXPECT_EQ(r.err, "no/such/dir/out.csv: cannot create: No such file or directory\n");

    // Writes to /dev/full fail with "No space left on device" on Linux. The step is skipped where
    // there is no such device.
    if (fs::exists("/dev/full")) {
        r = run(kImport, {"vsoln", "-o", "/dev/full", in}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "/dev/full: cannot write: No space left on device\n");
    }
    // A dash sends the solution to standard output, with the same bytes as the file.
    r = run(kImport, {"vsoln", "-o", "-", in}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, slurp(dir / "out.csv"));

    // A link to the file: the file is replaced, the link stays, the file's permissions too.
    fs::create_directories(dir / "real");
    spit(dir / "real" / "target.csv", "the old file\n");
    // Owner access alone differs from the usual mode of a new file, so a replacement that did not
    // carry the permissions over would show.
    fs::permissions(dir / "real" / "target.csv", fs::perms::owner_read | fs::perms::owner_write);
    // The target is relative to the link's own directory, so it leads to the file under "real".
    fs::create_symlink("real/target.csv", dir / "link.csv");
    r = run(kImport, {"vsoln", "-o", "link.csv", in}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Replacing the link itself would leave a plain file here and the old text in the target, so
    // both are checked.
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(slurp(dir / "real" / "target.csv"), slurp(dir / "out.csv"));
    EXPECT_EQ(fs::status(dir / "real" / "target.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // One entry, the target: no temporary file stayed in the directory the link leads to.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

}  // namespace
