// The three solution readers over small files written for each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "harness.h"

namespace {

// Bus and branch files have four header lines before the records, the impedance file five. The
// first line is the title that the tests expect in szDataFileDesc.
const std::string kVHeader = "Feeder F2 harmonic study\nBUS VOLTAGES\nunits: V, deg\nORDER,BUS,...\n";
const std::string kIHeader = "Feeder F2 branch currents\nBRANCH CURRENTS\nunits: A, deg\nORDER,...\n";
const std::string kZHeader = "Feeder F2 frequency scan\nIMPEDANCES\nunits: ohm, deg\nbase\nORDER,...\n";

// The readers take their input from globals, not arguments: dataFile() writes a file, then sets
// szDataFileName and data_type, and the reader called next opens that name. A test must therefore
// call dataFile() before any reader. The helpers below turn each returned list into strings and
// release it, so the cases compare plain text.
class Readers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = harness::makeScratchDir("zv-readers-");
        ASSERT_FALSE(dir_.empty());
        szDataFileDesc[0] = '\0';
    }
    // The globals outlive the fixture, so they are cleared for the next test. The error code
    // overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        data_type = 0;
        szDataFileName[0] = '\0';
        szDataFileDesc[0] = '\0';
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes the data file and names it in szDataFileName, as the open dialog would.
    void dataFile(const std::string& content, int kind) {
        std::string path = dir_ + "/data.csv";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before a reader opens it. Binary mode keeps the CRLF cases as written, and a second call
        // replaces the earlier content.
        std::ofstream(path, std::ios::binary) << content;
        // A longer path would be cut by snprintf and name some other file. A failed ASSERT here
        // leaves only this function, not the test that called it.
        ASSERT_LT(path.size(), sizeof(szDataFileName));
        std::snprintf(szDataFileName, sizeof(szDataFileName), "%s", path.c_str());
        // The kinds used are 1 for branch currents, 2 for bus voltages and 3 for impedances.
        data_type = static_cast<int16_t>(kind);
    }
    std::string dir_;
};

// Stands for a null list. It cannot be mistaken for an entry, since each entry text starts with a
// number.
const char* kNull = "<null>";

// Gives each entry as "bus type name", for example "3 v LOAD 3", in list order. The strings are
// copies, so the list can be destroyed before returning.
std::vector<std::string> takeBusList() {
    std::vector<std::string> out;
    PlotRecStructure* list = ReadVoltagePlotList();
    if (!list) out.push_back(kNull);
    for (PlotRecStructure* r = list; r; r = r->next)
        out.push_back(std::to_string(r->BusNo) + " " + r->PlotType + " " + r->BusName);
    DestroyPlotList(list);
    return out;
}

std::vector<std::string> takeBranchList() {
    std::vector<std::string> out;
    I_RecStructure* list = read_isl_list(nullptr);
    if (!list) out.push_back(kNull);
    for (I_RecStructure* r = list; r; r = r->next) {
        // The branch list comes without harmonics; they are read separately, by a key, in
        // branchHarmonics().
        EXPECT_EQ(r->HarmList, nullptr);
        // A branch of parallel circuits shows its circuit ("/2"); a single circuit shows none.
        out.push_back(std::to_string(r->from_BusNo) + "-" + std::to_string(r->to_BusNo) +
                      (r->bParallel ? "/" + std::to_string(r->Circuit) : "") + " [" + r->from_BusName + "][" +
                      r->to_BusName + "]");
    }
    destroy_isl_buslist(list);
    return out;
}

// A harmonic list as "order mag angle" lines, released after.
std::vector<std::string> describe(HarmRecStructure* list) {
    std::vector<std::string> out;
    if (!list) out.push_back(kNull);
    for (HarmRecStructure* h = list; h; h = h->next) {
        char line[96];
        // %g keeps six significant digits and drops trailing zeros, so a stored 0.1 compares as
        // "0.1" whatever its last binary digits are.
        std::snprintf(line, sizeof line, "%g %g %g", h->iOrder, h->fMag, h->fAngDeg);
        out.push_back(line);
    }
    DestroyHarmList(list);
    return out;
}

// Only the number and the type are set in the key. The name stays empty, so a match cannot depend
// on it.
std::vector<std::string> busHarmonics(int16_t bus, char type) {
    PlotRecStructure key{};
    key.BusNo = bus;
    key.PlotType = type;
    return describe(ReadHarmList(&key));
}

// Impedance records carry no circuit, so their key leaves it at 0; for currents the circuit is
// part of what is matched.
std::vector<std::string> branchHarmonics(int16_t from, int16_t to, bool impedance, int16_t circuit = 1) {
    I_RecStructure key{};
    key.from_BusNo = from;
    key.to_BusNo = to;
    key.Circuit = impedance ? 0 : circuit;
    return describe(impedance ? z_ReadHarmList(&key) : i_ReadHarmList(&key));
}

using Lines = std::vector<std::string>;

// A record holds order, bus, voltage magnitude and angle, current magnitude and angle, then the
// name. Only order 1 makes entries: one for the voltage and, if the current is not zero, one for
// the current. Each new entry goes to the head, so the last bus comes first and its i stands
// before its v.
TEST_F(Readers, BusList) {
    struct Case {
        const char* name;
        std::string records;  // after the four header lines
        Lines list;
    };
    // One unreadable record refuses the whole list, even after good ones. Numbers may follow
    // blanks and line ends, so "1," and "2,100,..." on two lines make one record, but a blank
    // before a comma does not pass. The order may be written as a real ("1.0"), the bus number may
    // not. Bus 65537 is refused instead of wrapping round to 1, while -32768 still fits. A missing
    // name is accepted as empty.
    const std::vector<Case> cases = {
        {"reverse file order, i before v, none for a zero current",
         "1,1,100,0,5,-30,\"SOURCE\"\n"
         "1,2,99,-1,0,0,\"FEEDER\"\n"
         "1.0,3,98,-2,2.5e0,10,\"LOAD 3\"\n"
         "5,3,2,-120,1,40,\"LOAD 3\"\n",
         {"3 i LOAD 3", "3 v LOAD 3", "2 v FEEDER", "1 i SOURCE", "1 v SOURCE"}},
        {"only the header", "", {kNull}},
        {"no fundamental record", "5,3,2,-120,1,40,\"LOAD 3\"\n", {kNull}},
        {"five numbers after good records", "1,1,100,0,0,0,\"A\"\n1,2,100,0,0,\"B\"\n", {kNull}},
        {"bus number with a decimal point", "1,1,100,0,0,0,\"A\"\n1,2.0,100,0,0,0,\"B\"\n", {kNull}},
        {"bus number beyond 16 bits", "1,65537,100,0,0,0,\"A\"\n", {kNull}},
        {"a letter for a number", "1,1,1OO,0,0,0,\"A\"\n", {kNull}},
        {"blanks before numbers, blank lines between records",
         "\n 1, 1,  100, 0,0,0,\"A\"\n\n\n1,\n2,100,0,0,0,\"B\"\n\n",
         {"2 v B", "1 v A"}},
        {"blank before a comma", "1 ,1,100,0,0,0,\"A\"\n", {kNull}},
        {"last record without a line end", "1,7,100,0,1,0,\"END\"", {"7 i END", "7 v END"}},
        {"CRLF lines", "1,1,100,0,0,0,\"A\"\r\n1,2,100,0,0,0,\"B\"\r\n", {"2 v B", "1 v A"}},
        {"embedded blank, blank before the quote", "1,12,100,0,0,0, \"LOAD 12\"\n", {"12 v LOAD 12"}},
        {"name cut to 13", "1,1,100,0,0,0,\"ABCDEFGHIJKLMNOPQ\"\n", {"1 v ABCDEFGHIJKLM"}},
        {"no name", "1,1,100,0,0,0\n1,2,100,0,0,0,\n", {"2 v ", "1 v "}},
        {"name without its closing quote", "1,1,100,0,0,0,\"OPEN\n", {"1 v OPEN"}},
        {"negative bus numbers", "1,-32768,100,0,0,0,\"LOW\"\n", {"-32768 v LOW"}},
        {"rest of line beyond 79 characters", "1,1,100,0,0,0,\"A\"" + std::string(80, 'x') + "\n",
         {kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataFile(kVHeader + c.records, 2);
        EXPECT_EQ(takeBusList(), c.list);
        // The title is expected for refused files too, as it is read before the records.
        EXPECT_STREQ(szDataFileDesc, "Feeder F2 harmonic study\n");
    }
}

// The title line is kept as read, cut to 132 characters; header lines are read 253 characters at
// a time, so only a longer line moves the records.
TEST_F(Readers, TitleAndHeaderLimits) {
    struct Case {
        const char* name;
        size_t titleLength;  // line end not counted
        // A cut title has no line end, since the cut falls before it.
        std::string title;   // what szDataFileDesc must hold
        Lines list;
    };
    const std::string t140(140, 'T');
    // With its line end a title of 252 characters fills one read of 253. One character more takes
    // two reads, so the four header reads end at "h3" and "h4" is met as the first record, which
    // refuses the list.
    const std::vector<Case> cases = {
        {"short", 10, std::string(10, 'T') + "\n", {"1 v A"}},
        {"131 and its line end", 131, std::string(131, 'T') + "\n", {"1 v A"}},
        {"140 is cut to 132", 140, std::string(132, 'T'), {"1 v A"}},
        {"252 and its line end are one read", 252, std::string(132, 'T'), {"1 v A"}},
        {"253 and its line end are two reads", 253, std::string(132, 'T'), {kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataFile(std::string(c.titleLength, 'T') + "\nh2\nh3\nh4\n1,1,100,0,0,0,\"A\"\n", 2);
        EXPECT_EQ(takeBusList(), c.list);
        EXPECT_EQ(std::string(szDataFileDesc), c.title);
        // The same title over a branch file shows that both list readers share these limits.
        dataFile(std::string(c.titleLength, 'T') + "\nh2\nh3\nh4\n1,1,2,1,100,0,\"A\",\"B\"\n", 1);
        // The expected branch list follows from the bus case: null where the header has shifted,
        // otherwise the single branch.
        EXPECT_EQ(takeBranchList(), c.list[0] == kNull ? Lines{kNull} : Lines{"1-2 [A][B]"});
        EXPECT_EQ(std::string(szDataFileDesc), c.title);
    }
}

TEST_F(Readers, BusHarmonics) {
    // One file serves all the cases. Two buses are interleaved, and bus 3 changes its name at
    // order 7, to show that records are picked by number alone.
    dataFile(kVHeader +
                 "1,3,250,-2,40,10,\"LOAD 3\"\n"
                 "1,4,100,0,0,0,\"OTHER\"\n"
                 "5,3,0,-120,1,40,\"LOAD 3\"\n"
                 "7,3,1.5,33,0.5,-20,\"RENAMED\"\n"
                 "5,4,9,9,9,9,\"OTHER\"\n"
                 "11,3,2,1,1,1,\"LOAD 3\"\n",
             2);
    struct Case {
        const char* name;
        int16_t bus;
        char type;
        Lines harmonics;
    };
    // Magnitudes are percentages in the file and fractions in the list: 1.5 at order 7 becomes
    // 0.015, and 250 becomes 2.5. Angles are kept as written. Bus 4 has no current entry in the
    // bus list because its fundamental current is 0, yet asking for its current gives that zero
    // and 9 percent at order 5.
    const std::vector<Case> cases = {
        {"voltage, reverse file order, zero magnitude kept, name not compared", 3, 'v',
         {"11 0.02 1", "7 0.015 33", "5 0 -120", "1 2.5 -2"}},
        {"current of the same lines", 3, 'i', {"11 0.01 1", "7 0.005 -20", "5 0.01 40", "1 0.4 10"}},
        {"zero-current bus still has its current harmonics", 4, 'i', {"5 0.09 9", "1 0 0"}},
        {"a bus not in the file", 9, 'v', {kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(busHarmonics(c.bus, c.type), c.harmonics);
    }
}

// The last record must appear exactly once, whether the file stops right after it, after its line
// end or after blank lines.
TEST_F(Readers, BusHarmonicsAtTheEndOfTheFile) {
    struct Case {
        const char* name;
        std::string records;
        Lines harmonics;
    };
    // Unlike the bus list, which a bad record refuses as a whole, the harmonic reader passes over
    // "5,3,oops" and goes on to order 7.
    const std::vector<Case> cases = {
        {"last record with a line end", "1,3,100,0,0,0,\"A\"\n5,3,10,0,0,0,\"A\"\n",
         {"5 0.1 0", "1 1 0"}},
        {"last record without a line end", "1,3,100,0,0,0,\"A\"\n5,3,10,0,0,0,\"A\"",
         {"5 0.1 0", "1 1 0"}},
        {"blank lines after the last record", "1,3,100,0,0,0,\"A\"\n\n\n  \n", {"1 1 0"}},
        // A line that cannot be read in full makes nothing, rather than repeating the last values.
        {"a broken line after good ones", "1,3,100,0,0,0,\"A\"\n5,3,oops\n7,3,10,0,0,0,\"A\"\n",
         {"7 0.1 0", "1 1 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataFile(kVHeader + c.records, 2);
        EXPECT_EQ(busHarmonics(3, 'v'), c.harmonics);
    }
}

// A current record holds order, from bus, to bus, circuit, magnitude, angle and two names; an
// impedance record has no circuit. The list is made from the first run of records with one order,
// whatever that order is, and again comes out in reverse.
TEST_F(Readers, BranchList) {
    struct Case {
        const char* name;
        int kind;
        std::string records;  // after the header of the kind
        Lines list;
    };
    // The reader has to read the first record of the next order to see that the group has ended,
    // so that record must be whole; a broken one after it goes unnoticed. In a file sorted by
    // branch the group ends after the first line, which leaves only 1-2. A circuit is shown only
    // if the same from and to occur with different circuits: 3-7 with 1 and 2 gives "/1" and "/2",
    // while 7-3 with circuit 4 stands alone and shows none.
    const std::vector<Case> cases = {
        {"first group, reverse file order", 1,
         "1,1,2,1,100,0,\"BUS 1\",\"BUS 2\"\n"
         "1,2,3,1,90,-5,\"BUS 2\",\"BUS 3\"\n"
         "1,3,4,1,80,-9,\"BUS 3\",\"BUS 4\"\n"
         "5,1,2,1,10,30,\"BUS 1\",\"BUS 2\"\n"
         "5,2,3,1,9,35,\"BUS 2\",\"BUS 3\"\n",
         {"3-4 [BUS 3][BUS 4]", "2-3 [BUS 2][BUS 3]", "1-2 [BUS 1][BUS 2]"}},
        {"sorted by branch", 1,
         "1,1,2,1,100,0,\"A\",\"B\"\n5,1,2,1,10,0,\"A\",\"B\"\n1,2,3,1,90,0,\"B\",\"C\"\n",
         {"1-2 [A][B]"}},
        {"single order ends at the end of the file", 1,
         "5,1,2,1,10,0,\"A\",\"B\"\n5,2,3,1,9,0,\"B\",\"C\"",
         {"2-3 [B][C]", "1-2 [A][B]"}},
        {"no record lines", 1, "", {kNull}},
        {"bus number with a decimal point in the first group", 1,
         "1,1,2,1,100,0,\"A\",\"B\"\n1,2.0,3,1,90,0,\"B\",\"C\"\n", {kNull}},
        {"the first record of the second group must be whole", 1,
         "1,1,2,1,100,0,\"A\",\"B\"\n5,1,x,1,10,0,\"A\",\"B\"\n", {kNull}},
        {"what follows it is not read", 1,
         "1,1,2,1,100,0,\"A\",\"B\"\n5,1,2,1,10,0,\"A\",\"B\"\n5,x\n", {"1-2 [A][B]"}},
        {"bus number beyond 16 bits", 1, "1,1,40000,1,100,0,\"A\",\"B\"\n", {kNull}},
        {"names with blanks", 1, "1,1,2,1,100,-12.5,\"BUS A\",\"BUS B\"\n", {"1-2 [BUS A][BUS B]"}},
        {"parallel circuits, each its own", 1,
         "1,3,7,1,50,0,\"X\",\"Y\"\n1,3,7,2,50,0,\"X\",\"Y\"\n1,7,3,4,50,0,\"Y\",\"X\"\n",
         {"7-3 [Y][X]", "3-7/2 [X][Y]", "3-7/1 [X][Y]"}},
        {"one circuit named twice is no parallel", 1, "1,3,7,2,50,0,\"X\",\"Y\"\n1,3,7,2,50,0,\"X\",\"Y\"\n",
         {"3-7 [X][Y]", "3-7 [X][Y]"}},
        {"a circuit written as a real in the first group", 1,
         "1,3,7,1,50,0,\"X\",\"Y\"\n1,3,7,2.0,50,0,\"X\",\"Y\"\n", {kNull}},
        {"3-7 and 7-3", 1, "1,3,7,1,50,0,\"X\",\"Y\"\n1,7,3,1,50,0,\"Y\",\"X\"\n",
         {"7-3 [Y][X]", "3-7 [X][Y]"}},
        {"names cut to 13", 1, "1,1,2,1,1,0,\"ABCDEFGHIJKLMNOP\",\"0123456789abcdef\"\n",
         {"1-2 [ABCDEFGHIJKLM][0123456789abc]"}},
        {"missing names", 1, "1,1,2,1,1,0,\"ONLY\"\n1,2,3,1,1,0\n", {"2-3 [][]", "1-2 [ONLY][]"}},
        {"CRLF lines", 1, "1,1,2,1,1,0,\"A\",\"B\"\r\n1,2,3,1,1,0,\"B\",\"C\"\r\n",
         {"2-3 [B][C]", "1-2 [A][B]"}},
        {"impedance pairs after five header lines", 3,
         "1,1,1,0.5,80,\"A\",\"A\"\n1,1,2,0.25,60,\"A\",\"B\"\n2,1,1,0.9,81,\"A\",\"A\"\n",
         {"1-2 [A][B]", "1-1 [A][A]"}},
        {"impedance record of five numbers", 3, "1,1,2,0.5,80,\"A\",\"B\"\n1,2,3,0.5\n", {kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The header must suit the kind, because the impedance reader skips one line more than the
        // current reader.
        dataFile((c.kind == 3 ? kZHeader : kIHeader) + c.records, c.kind);
        EXPECT_EQ(takeBranchList(), c.list);
        EXPECT_STREQ(szDataFileDesc, c.kind == 3 ? "Feeder F2 frequency scan\n" : "Feeder F2 branch currents\n");
    }
}

TEST_F(Readers, BranchHarmonics) {
    // Branch 3-7 has two circuits and 7-3 runs the other way, all mixed within each order, so a
    // match on fewer than all three numbers would pick up foreign records.
    dataFile(kIHeader +
                 "1,3,7,1,100,-10,\"X\",\"Y\"\n"
                 "1,7,3,1,99,170,\"Y\",\"X\"\n"
                 "1,3,7,2,50,-11,\"X\",\"Y\"\n"
                 "5,3,7,1,0,0,\"X\",\"Y\"\n"
                 "5,7,3,1,4,4,\"Y\",\"X\"\n"
                 "7,3,7,2,2.5,45,\"renamed\",\"Y\"\n",
             1);
    struct Case {
        const char* name;
        int16_t from, to, circuit;
        Lines harmonics;
    };
    // Currents are not scaled: 100 stays 100, unlike the percentages of the bus file. A record of
    // zero magnitude is kept, as order 5 of circuit 1 shows, and null is returned only when no
    // record matches.
    const std::vector<Case> cases = {
        {"circuit 1 only, zero kept, reverse file order", 3, 7, 1, {"5 0 0", "1 100 -10"}},
        {"circuit 2 only, whatever the names", 3, 7, 2, {"7 2.5 45", "1 50 -11"}},
        {"a circuit the branch does not have", 3, 7, 3, {kNull}},
        {"the reverse branch is its own", 7, 3, 1, {"5 4 4", "1 99 170"}},
        {"a branch not in the file", 3, 4, 1, {kNull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(branchHarmonics(c.from, c.to, false, c.circuit), c.harmonics);
    }
}

// The harmonic reader skips its header 131 characters at a time: a 140-character line is two
// reads there, so the fourth header line is met where a record could stand. It converts nothing
// and makes nothing, and the branch still gets all its harmonics.
TEST_F(Readers, LongIsolnHeaderLine) {
    dataFile(std::string(140, 'H') + "\nh2\nh3\nh4\n1,1,2,1,100,0,\"A\",\"B\"\n5,1,2,1,7,9,\"A\",\"B\"\n", 1);
    // The list reader takes up to 253 characters at a time, so the 140-character line is one read
    // for it and its records start where they should.
    EXPECT_EQ(takeBranchList(), Lines{"1-2 [A][B]"});
    // The extra parentheses are needed because braces do not hide the comma between the two
    // strings from the macro.
    EXPECT_EQ(branchHarmonics(1, 2, false), (Lines{"5 7 9", "1 100 0"}));
}

// One magnitude below 1e-7 in a matching record refuses the whole pair, not just that order.
TEST_F(Readers, ImpedanceHarmonics) {
    struct Case {
        const char* name;
        std::string records;
        Lines harmonics;  // of the pair 1-2
    };
    // Two valid records put in front of the bad one, so a null result shows that harmonics already
    // read are dropped too.
    const std::string good = "1,1,2,0.5,80,\"A\",\"B\"\n3,1,2,2.5,-10,\"A\",\"B\"\n";
    // The limit itself is accepted: 1e-7 passes and 9.9e-8 does not. A pair is matched in its
    // written direction, so a zero for 2-1 leaves 1-2 untouched.
    const std::vector<Case> cases = {
        {"reverse file order, values as written", good, {"3 2.5 -10", "1 0.5 80"}},
        {"a zero magnitude refuses the pair", good + "5,1,2,0,0,\"A\",\"B\"\n", {kNull}},
        {"a negative magnitude refuses the pair", good + "5,1,2,-1,0,\"A\",\"B\"\n", {kNull}},
        {"1e-7 is taken", "1,1,2,1e-7,0,\"A\",\"B\"\n", {"1 1e-07 0"}},
        {"9.9e-8 is refused", "1,1,2,9.9e-8,0,\"A\",\"B\"\n", {kNull}},
        {"another pair's zero does not matter", good + "5,2,1,0,0,\"B\",\"A\"\n5,1,3,0,0,\"A\",\"C\"\n",
         {"3 2.5 -10", "1 0.5 80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataFile(kZHeader + c.records, 3);
        EXPECT_EQ(branchHarmonics(1, 2, true), c.harmonics);
    }
}

// Each reader opens the file again by its name: once it is gone, there is nothing to read, and
// nothing breaks.
TEST_F(Readers, FileRemovedAfterOpen) {
    struct Case {
        const char* name;
        int kind;
        std::string content;
    };
    // Each content would give a list and harmonics if the file were still there, so the nulls
    // below come from its absence.
    const std::vector<Case> cases = {
        {"VSOLN", 2, kVHeader + "1,3,100,0,1,0,\"A\"\n"},
        {"ISOLN", 1, kIHeader + "1,3,7,1,100,0,\"A\",\"B\"\n"},
        {"ZSOLN", 3, kZHeader + "1,3,7,1,0,\"A\",\"B\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataFile(c.content, c.kind);
        // The globals still hold the name and the kind, as they would if the file were deleted
        // after being opened in the program.
        ASSERT_EQ(std::remove(szDataFileName), 0);
        // All the readers are called for each kind, including those that do not belong to it.
        EXPECT_EQ(ReadVoltagePlotList(), nullptr);
        EXPECT_EQ(read_isl_list(nullptr), nullptr);
        EXPECT_EQ(busHarmonics(3, 'v'), Lines{kNull});
        EXPECT_EQ(branchHarmonics(3, 7, false), Lines{kNull});
        EXPECT_EQ(branchHarmonics(3, 7, true), Lines{kNull});
        // A null key is accepted as well and gives a null list.
        EXPECT_EQ(ReadHarmList(nullptr), nullptr);
    }
}

// Pieces are counted from 1 and lie between quotes, on either side of them, so the text before the
// first quote is a piece too. A run of quotes counts as one separator.
TEST(QuotedPieces, SplitAtQuotesEmptyPiecesSkipped) {
    struct Case {
        const char* rest;
        int piece;
        // The size includes the terminator, so 14 leaves 13 characters and 2 turns "AB" into "A".
        size_t size;
        const char* name;
    };
    // In the line with two names the pieces are ",-12.5,", "BUS A", "," and "BUS B", so the second
    // name is piece 4. After LOAD 12 only the line end is left, and that gives an empty string, as
    // does an empty rest.
    const std::vector<Case> cases = {
        {",\"LOAD 12\"\n", 2, 14, "LOAD 12"},
        {",\"LOAD 12\"\n", 1, 14, ","},
        {",\"LOAD 12\"\n", 3, 14, ""},
        {",-12.5,\"BUS A\",\"BUS B\"\n", 4, 14, "BUS B"},
        {"\"\"\"A\"\"\"B", 2, 14, "B"},
        {",\"ABCDEFGHIJKLMNOPQRS\"", 2, 14, "ABCDEFGHIJKLM"},
        {",\"AB\"", 2, 2, "A"},
        {"", 1, 14, ""},
        {"\n", 1, 14, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        char name[14];
        // Filled without a terminator, so the comparison holds only if the function writes one
        // itself, also when the piece is empty.
        std::memset(name, 'x', sizeof name);
        GetQuotedPiece(c.rest, c.piece, name, c.size);
        EXPECT_STREQ(name, c.name);
    }
}

}  // namespace
