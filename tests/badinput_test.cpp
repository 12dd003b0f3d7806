// Bad input through the headless renderer, and data files that change under the chart.
//
// Every file ends in the program's own message (exit 1, "CAPTION: TEXT" on standard error, nothing
// written) or in a chart (exit 0), under `timeout`, so a hang fails too; in the sanitizer build the renderer is
// that build's, and a report ends it with the sanitizer's exit code.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "harness.h"
#include "script.h"

namespace fs = std::filesystem;

namespace {

const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";

using Result = harness::CommandResult;

// The renderer on `args` in `cwd`, killed after 20 seconds (exit 124).
Result render(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<std::string> argv{kRender};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv, cwd.string(), "timeout 20");
}

const std::string kHeader4 = "title\nheader 2\nheader 3\nheader 4\n";
const std::string kHeader5 = kHeader4 + "header 5\n";

std::string busRecord(const std::string& order, const std::string& bus, const std::string& vmag,
                      const std::string& imag = "50.0", const std::string& name = "LOAD 12") {
    return order + ", " + bus + ", " + vmag + ", 0.0, " + imag + ", -30.0,\"" + name + "\"\n";
}
std::string branchRecord(const std::string& order, const std::string& mag, const std::string& from = "3") {
    return order + ", " + from + ", 7, 1, " + mag + ", 0.0,\"BUS 3\",\"BUS 7\"\n";
}
std::string pairRecord(const std::string& order, const std::string& mag, const std::string& from = "1") {
    return order + ", " + from + ", 2, " + mag + ", 45.0,\"BUS A\",\"BUS B\"\n";
}

const std::string kNotVsoln = "File Reading Error: Data file format is not VSOLN\n";
const std::string kNotIsoln = "File Reading Error: Data file format is not ISOLN\n";
const std::string kNotZsoln = "File Reading Error: Data file format is not ZSOLN\n";
const std::string kZeroFound =
    "DATA ERROR FOUND: The selection has either zero or infinite impedance and will not be plotted\n";

// A string of every byte of a literal, NULs included.
template <size_t N>
std::string bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

struct Case {
    const char* name;
    const char* kind;  // vsoln, isoln or zsoln
    std::string content;
    std::vector<std::string> actions;  // after --kind KIND FILE; an --export always follows
    int exitCode;
    std::string err;  // the whole of standard error
};

std::vector<Case> cases() {
    const std::string binary = bytes("\x00\x01\xff\xfe\x00\x00\r\x80\x00\n\x00,\"\x00");
    const std::string record = busRecord("1", "12", "100.0");
    return {
        {"EmptyBus", "vsoln", "", {"--plot", "12:v"}, 1, kNotVsoln},
        {"EmptyBranch", "isoln", "", {"--plot", "3,7"}, 1, kNotIsoln},
        {"EmptyPair", "zsoln", "", {"--plot", "1,2"}, 1, kNotZsoln},
        {"HeadersOnlyBus", "vsoln", kHeader4, {}, 1, kNotVsoln},
        {"HeadersOnlyBranch", "isoln", kHeader4, {}, 1, kNotIsoln},
        {"HeadersOnlyPair", "zsoln", kHeader5, {}, 1, kNotZsoln},
        {"BinaryAndNulsBus", "vsoln", binary + kHeader4 + record, {}, 1, kNotVsoln},
        {"BinaryAndNulsBranch", "isoln", kHeader4 + binary, {}, 1, kNotIsoln},
        {"NulsInsideARecord", "zsoln", kHeader5 + bytes("1, 1,\0002, 5.0, 0.0\n"), {}, 1, kNotZsoln},
        // The header is four reads of 253 characters: the check lands inside the long line.
        {"FirstLineOf10000Characters", "vsoln", std::string(10000, 'x') + "\n" + kHeader4.substr(6) + record,
         {"--plot", "12:v"}, 1, kNotVsoln},
        {"TitleLongerThanItsField", "vsoln", std::string(200, 'T') + "\n" + kHeader4.substr(6) + record,
         {"--plot", "12:v"}, 0, ""},
        {"BusRecordCutShort", "vsoln", kHeader4 + record + "5, 12, 20", {"--plot", "12:v"}, 1, kNotVsoln},
        {"BranchRecordCutShort", "isoln", kHeader4 + "1, 3, 7, 1,", {}, 1, kNotIsoln},
        {"PairRecordCutShort", "zsoln", kHeader5 + pairRecord("1", "5.0") + "1, 3", {}, 1, kNotZsoln},
        {"LetterForABusNumber", "vsoln", kHeader4 + busRecord("1", "X", "100.0"), {}, 1, kNotVsoln},
        {"LetterForAMagnitude", "isoln", kHeader4 + branchRecord("1", "l00.0"), {}, 1, kNotIsoln},
        {"DecimalPointInABusNumber", "zsoln", kHeader5 + "1, 1.5, 2, 5.0, 0.0,\"A\",\"B\"\n", {}, 1, kNotZsoln},
        {"NanOrder", "vsoln", kHeader4 + busRecord("nan", "12", "100.0"), {}, 1, kNotVsoln},
        {"InfMagnitude", "isoln", kHeader4 + branchRecord("1", "inf"), {}, 1, kNotIsoln},
        {"HexMagnitude", "zsoln", kHeader5 + pairRecord("1", "0x10"), {}, 1, kNotZsoln},
        {"MagnitudeBeyondAFloat", "vsoln", kHeader4 + busRecord("1", "12", "1e39"), {}, 1, kNotVsoln},
        {"BusNumberBeyond16Bits", "vsoln", kHeader4 + busRecord("1", "40000", "100.0"), {}, 1, kNotVsoln},
        {"BusNumberBelow16Bits", "isoln", kHeader4 + branchRecord("1", "10.0", "-32769"), {}, 1, kNotIsoln},
        {"BusNumbersAtThe16BitLimits", "zsoln",
         kHeader5 + "1, 32767, -32768, 5.0, 0.0,\"A\",\"B\"\n", {"--plot", "32767,-32768"}, 0, ""},
        {"NameLongerThanItsField", "vsoln", kHeader4 + busRecord("1", "12", "100.0", "50.0", "A NAME OF TWENTY SIX CHARS"),
         {"--plot", "12:v", "--plot", "12:i"}, 0, ""},
        // The rest of a record line is read with a limit: a name past it is left to the next read.
        {"NameLongerThanTheLine", "vsoln", kHeader4 + busRecord("1", "12", "100.0", "50.0", std::string(300, 'N')),
         {}, 1, kNotVsoln},
        {"BlanksBeforeANumber", "isoln", kHeader4 + "1, 3," + std::string(20000, ' ') + "7, 1, 10.0, 0.0,\"A\",\"B\"\n",
         {"--plot", "3,7"}, 0, ""},
        {"HeaderLineOf10000Characters", "zsoln",
         "title\n" + std::string(10000, 'h') + "\nh\nh\nh\n" + pairRecord("1", "5.0"), {}, 1, kNotZsoln},
        {"HugeAndNegativeOrdersBus", "vsoln",
         kHeader4 + record + busRecord("1e30", "12", "10.0") + busRecord("-7", "12", "10.0") + busRecord("-3e38", "12", "1.0"),
         {"--plot", "12:v", "--plot", "12:i", "--cycles", "4"}, 0, ""},
        {"HugeAndNegativeOrdersBranch", "isoln",
         kHeader4 + branchRecord("1", "100.0") + branchRecord("1e30", "10.0") + branchRecord("-5", "10.0"),
         {"--plot", "3,7", "--magnify", "10"}, 0, ""},
        {"HugeAndNegativeOrdersPair", "zsoln",
         kHeader5 + pairRecord("1", "5.0") + pairRecord("3e38", "7.0") + pairRecord("-1e30", "2.0"), {"--plot", "1,2"}, 0, ""},
        {"OnlyNegativeOrdersPair", "zsoln", kHeader5 + pairRecord("-3", "5.0") + pairRecord("-1", "6.0"),
         {"--plot", "1,2"}, 0, ""},
        {"ZeroFundamentalBus", "vsoln", kHeader4 + busRecord("1", "12", "0.0", "0.0") + busRecord("5", "12", "10.0"),
         {"--plot", "12:v"}, 0, ""},
        {"ZeroMagnitudeBranch", "isoln", kHeader4 + branchRecord("1", "0.0"), {"--plot", "3,7"}, 0, ""},
        {"ZeroMagnitudePair", "zsoln", kHeader5 + pairRecord("1", "0.0") + pairRecord("1", "5.0", "3"),
         {"--plot", "1,2", "--plot", "3,2"}, 1, kZeroFound},
        {"OneValueBus", "vsoln", kHeader4 + record, {"--plot", "12:v"}, 0, ""},
        {"OneValueBranch", "isoln", kHeader4 + branchRecord("1", "10.0"), {"--plot", "3,7"}, 0, ""},
        {"OneValuePair", "zsoln", kHeader5 + pairRecord("1", "5.0"), {"--plot", "1,2"}, 0, ""},
        {"EveryMagnitudeOnePowerOfTen", "zsoln", kHeader5 + pairRecord("1", "10.0") + pairRecord("5", "10.0"),
         {"--plot", "1,2"}, 0, ""},
        {"FarBelowThePanelsBus", "vsoln", kHeader4 + busRecord("1", "12", "1e-30", "1e-38"),
         {"--plot", "12:v", "--plot", "12:i"}, 0, ""},
        {"FarBelowThePanelsBranch", "isoln", kHeader4 + branchRecord("1", "1e-45") + branchRecord("1", "1e-38", "4"),
         {"--plot", "3,7", "--plot", "4,7"}, 0, ""},
        {"DecadesFromJustAboveTheLimitToTheLargestFloat", "zsoln",
         kHeader5 + pairRecord("1", "2e-7") + pairRecord("1", "3.4e38", "3") + pairRecord("5", "1e-6") +
             pairRecord("5", "1e38", "3"),
         {"--plot", "1,2", "--plot", "3,2"}, 0, ""},
        {"LargestFloatsBus", "vsoln", kHeader4 + busRecord("1", "12", "3.4e38", "3.4e38") + busRecord("3", "12", "3.4e38", "3.4e38"),
         {"--plot", "12:v", "--plot", "12:i", "--v-scale", "0.1"}, 0, ""},
        {"LargestFloatsBranch", "isoln", kHeader4 + branchRecord("1", "3.4e38") + branchRecord("3", "3.4e38"),
         {"--plot", "3,7", "--magnify", "0.5"}, 0, ""},
    };
}

class BadInput : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zavrikon-badinput-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& content) const {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
};

TEST_F(BadInput, EachFileEndsInTheProgramsMessageOrAChart) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        fs::path data = write("data.csv", c.content);
        fs::remove(dir / "chart.bmp");
        std::vector<std::string> args = {"--kind", c.kind, data.string()};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        args.insert(args.end(), {"--redraw", "--export", "chart.bmp"});
        Result r = render(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, c.err + (c.exitCode ? "zavrikon-render: nothing written, since a step failed: chart.bmp\n" : ""));
        // A chart is exported whole; after a message the renderer goes on, and writes nothing.
        std::error_code ec;
        if (c.exitCode == 0) EXPECT_EQ(fs::file_size(dir / "chart.bmp", ec), 123318u);
        else EXPECT_FALSE(fs::exists(dir / "chart.bmp"));
    }
}

// Whatever the file holds, opening it as each kind ends cleanly: in a message or a chart.
TEST_F(BadInput, EveryFileAsEveryKindEndsCleanly) {
    for (const Case& c : cases()) {
        fs::path data = write("data.csv", c.content);
        for (const char* kind : {"vsoln", "isoln", "zsoln"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + kind);
            Result r = render({"--kind", kind, data.string(), "--redraw", "--export", "chart.bmp"}, dir);
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << ": " << r.err;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        }
    }
}

// The file dialog takes no directory for a file (as any file dialog does), so the renderer says it
// cannot do as asked, and the program never meets it.
TEST_F(BadInput, DirectoryAsDataFileIsRefusedByTheOpenDialog) {
    fs::create_directories(dir / "study");
    Result r = render({"--kind", "vsoln", (dir / "study").string(), "--plot", "12:v"}, dir);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind("zavrikon-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A data file cut short or removed while its plots are on the chart: the readers find less, or
// nothing; every command still ends, the chart stays readable and the lists agree with it.
class ChangedUnderTheChart : public ::testing::Test {
protected:
    HWND w = nullptr;
    void SetUp() override {
        w = harness::start();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { harness::stop(); }

    void command(int id) {
        harness::command(w, id);
        script::drop_answers();
    }
    void add(int kind, const std::string& key) {
        harness::pick(harness::selectTemplate(kind), harness::selectList(kind), key);
        if (kind == 3) script::dialog("ZERO_FOUND").press(201);  // a pair it cannot read is refused
        command(IDM_ADD);
    }
    int plotted() const {
        int n = 0;
        for (PlotRecStructure* p = DeletePlotList; p; p = p->next) n++;
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) n++;
        return n;
    }
    void expectConsistent() const {
        HMETAFILE hmf = GetMetaFile(szMetaFileName);
        EXPECT_NE(hmf, nullptr) << "the chart does not load";
        if (hmf) DeleteMetaFile(hmf);
        EXPECT_EQ(iNumberOfPlotsAdded, plotted());
        EXPECT_EQ(SelectedPlot, nullptr);
        EXPECT_EQ(i_SelectedPlot, nullptr);
    }
};

TEST_F(ChangedUnderTheChart, CutShortRedrawAndAddStillEnd) {
    struct Study {
        int kind;
        const char* fixture;
        const char* first;
        const char* second;
        const char* third;
    };
    const Study studies[] = {
        {2, "vsoln_four_buses.csv", "12 v", "3 v", "12 i"},
        {1, "isoln_branches.csv", "3 BUS 3 7", "7 BUS 7 3", "2 GEN 2 5"},
        {3, "zsoln_scan.csv", "1 BUS A 2", "3 CAP BANK 4", "9 MOTOR 9 10"},
    };
    for (const Study& s : studies) {
        SCOPED_TRACE(s.fixture);
        std::ifstream in(harness::dataFile(s.fixture), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string path = harness::writeFile("study.csv", content);
        harness::open(w, s.kind, path, s.first);
        add(s.kind, s.second);
        ASSERT_EQ(plotted(), 2);

        // The header and half of the first record.
        harness::writeFile("study.csv", content.substr(0, content.find('\n', content.find("\n1") + 1) - 10));
        command(IDM_REDRAW);
        expectConsistent();
        if (s.kind == 2) {
            // A bus plot whose harmonics are gone is drawn flat, its THD undefined; the cut keeps
            // bus 12's fundamental.
            int undefined = 0;
            for (const std::string& t : harness::chartTexts()) undefined += t.find("THD = undef") != std::string::npos;
            EXPECT_EQ(undefined, 1);
        }
        add(s.kind, s.third);
        expectConsistent();
        harness::pick(harness::selectTemplate(s.kind), harness::selectList(s.kind), s.first);
        command(IDM_DELETE);
        expectConsistent();
        command(IDM_REDRAW);
        expectConsistent();
    }
}

// A path that exists yet cannot be opened for reading, even by root.
void replaceBySocket(const std::string& path) {
    fs::remove(path);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "no socket";
    if (fd >= 0) close(fd);
}

// A data file moved away or made unreadable while its plots are shown: every command that would
// read it says so and leaves the chart and the lists as they were (no flat lines passed off as
// the study's, no impedance pair lost); with the file back the chart comes back.
TEST_F(ChangedUnderTheChart, GoneOrUnreadableIsReportedAndChangesNothing) {
    const std::string kCannot = "File Reading Error: Data file cannot be opened for reading";
    struct Study {
        int kind;
        const char* fixture;
        const char* first;
        const char* second;
        const char* third;
    };
    const Study studies[] = {
        {2, "vsoln_four_buses.csv", "12 v", "3 v", "12 i"},
        {1, "isoln_branches.csv", "3 BUS 3 7", "7 BUS 7 3", "2 GEN 2 5"},
        {3, "zsoln_scan.csv", "1 BUS A 2", "3 CAP BANK 4", "9 MOTOR 9 10"},
    };
    auto lists = [] {
        std::string out;
        for (PlotRecStructure* p = AddPlotList; p; p = p->next) out += std::to_string(p->BusNo) + p->PlotType + " ";
        out += "|";
        for (PlotRecStructure* p = DeletePlotList; p; p = p->next) out += std::to_string(p->BusNo) + p->PlotType + " ";
        out += "|";
        for (I_RecStructure* p = isl_buslist; p; p = p->next)
            out += std::to_string(p->from_BusNo) + "-" + std::to_string(p->to_BusNo) + " ";
        out += "|";
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next)
            out += std::to_string(p->from_BusNo) + "-" + std::to_string(p->to_BusNo) + " ";
        return out;
    };
    auto shown = [](size_t from) {
        std::vector<std::string> out;
        for (size_t i = from; i < script::messages().size(); i++)
            out.push_back(script::messages()[i].caption + ": " + script::messages()[i].text);
        return out;
    };
    for (const Study& s : studies) {
        for (bool socketInstead : {false, true}) {
            SCOPED_TRACE(std::string(s.fixture) + (socketInstead ? ", unreadable" : ", moved away"));
            std::ifstream in(harness::dataFile(s.fixture), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string path = harness::writeFile("study.csv", content);
            harness::open(w, s.kind, path, s.first);
            add(s.kind, s.second);
            ASSERT_EQ(plotted(), 2);
            command(IDM_REDRAW);  // the chart as every later Redraw records it
            const std::vector<uint8_t> chart = harness::fileBytes(szMetaFileName);
            const std::string before = lists();

            if (socketInstead)
                replaceBySocket(path);
            else
                fs::rename(path, harness::dir() + "/moved.csv");
            struct Step {
                const char* name;
                std::function<void()> run;
                bool reads;  // the command needs the file
            };
            const std::vector<Step> steps = {
                // A branch keeps its harmonics while it is plotted: its Redraw reads nothing.
                {"Redraw", [&] { command(IDM_REDRAW); }, s.kind == 2},
                {"Add", [&] { add(s.kind, s.third); }, true},
                // The plot that stays would be read again.
                {"Delete", [&] {
                     if (s.kind != 2) return;
                     harness::pick(harness::selectTemplate(2), 301, s.first);
                     command(IDM_DELETE);
                 }, s.kind == 2},
                // Asked before the dialog, which would change a scale that cannot be drawn.
                {"Coordinate", [&] { if (s.kind == 2) command(IDM_COORDINATE); }, s.kind == 2},
            };
            for (const Step& step : steps) {
                SCOPED_TRACE(step.name);
                size_t from = script::messages().size();
                step.run();
                EXPECT_EQ(shown(from), step.reads ? std::vector<std::string>{kCannot} : std::vector<std::string>{});
                EXPECT_EQ(harness::fileBytes(szMetaFileName), chart) << "the chart changed";
                EXPECT_EQ(lists(), before);
                expectConsistent();
            }

            fs::remove(path);
            harness::writeFile("study.csv", content);
            size_t from = script::messages().size();
            command(IDM_REDRAW);
            EXPECT_EQ(harness::fileBytes(szMetaFileName), chart) << "the chart came back";
            add(s.kind, s.third);
            EXPECT_EQ(shown(from), std::vector<std::string>{});
            EXPECT_EQ(plotted(), 3);
            expectConsistent();
        }
    }
}

}  // namespace
