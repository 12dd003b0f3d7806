// zavrikon-report's command line as a script writer meets it: one table of command lines (every
// spelling that works, every trap with its one-line reason and exit status), the report as a
// terminal shows it (captured through a pseudo-terminal), and --help and the manual naming every
// standard and a user's table that reads.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "limits/limit_set.h"

namespace {

// Starts the built zavrikon-report as a child process and judges it from outside, by its exit
// status, its output and the files it writes. A command goes through one of two runners: report()
// keeps standard output and standard error apart, while onTerminal() gives the child a
// pseudo-terminal, where both arrive mixed in `out`. Input files come from the examples, the test
// data or scratch(), and the files written under /tmp carry the process id, so that test processes
// running at once don't overwrite each other's. Each test removes its own temporary files at its
// end. The last test also calls the limits library directly, to hold the documentation against the
// code that reads limits.
const std::string kReport = std::string(ZV_BINARY_DIR) + "/zavrikon-report";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_";

using Result = harness::CommandResult;

// `args` leaves out the program's name: the binary's path goes in front as argv[0], so report({v,
// "-o", "-"}) runs a command of four words.
Result report(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kReport};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::runCommand(argv);
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned, so a child started next reads the whole text. Removing the file is
// left to the caller.
std::string scratch(const std::string& name, const std::string& text) {
    std::string path = "/tmp/zavrikon-report-cli-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The report run on a terminal of 200 columns: what the terminal received, line ends as "\n".
Result onTerminal(const std::vector<std::string>& args) {
    int master = -1;
    struct winsize size = {50, 200, 0, 0};
    // forkpty makes the terminal the child's standard input, output and error together. Error text
    // therefore lands in `out` and `err` stays empty, which the bare command at the end of the
    // layout test relies on.
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        // execv takes pointers to non-const char but doesn't write through them, so the casts are
        // harmless. The list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(kReport.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the stdio buffers inherited from the test process, which would otherwise print
        // the parent's pending output twice; 127 is the shell's status for a command not found.
        _exit(127);
    }
    Result r;
    if (pid < 0) return r;
    char buf[4096];
    // Read to the end before waiting: a child that fills the terminal's buffer blocks in write,
    // and waiting for it first would hang both. On Linux the read fails with EIO once the child
    // has closed its side, so a negative result is the ordinary end here, just as 0 is.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // A child killed by a signal has no exit status; -1 matches no status expected in these tests.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The terminal turns each "\n" the program writes into "\r\n"; dropping the "\r" lets the
    // checks compare plain lines.
    r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
    return r;
}

TEST(ReportCli, EverySpellingAndEveryTrap) {
    const std::string v = kExamples + "vsoln.csv", i = kExamples + "isoln.csv", z = kExamples + "zsoln.csv";
    const std::string out = "/tmp/zavrikon-report-cli-" + std::to_string(getpid()) + "-out.csv";
    // Four heading lines, then one record whose fields fit both a voltage and a current file, so
    // the kind can't be told without --kind.
    const std::string twoKinds = scratch("two-kinds.csv", "t\nh\nh\nh\n1,1,100,0,0,0,\"A\"\n");
    const std::string prose = scratch("prose.txt", "A note\nabout\nthe study\nand\nnothing\nelse\n");
    const std::string opendss = std::string(ZV_TEST_DATA) + "/feeder_Mon_pcc_1.csv";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;  // the start of standard error; empty: nothing on it, and a CSV table out
    };
    // The statuses: 0 for a report with nothing over a limit, 3 for a full report in which
    // something exceeds, 2 for a command line or input refused with advice, 1 for a file that
    // can't be opened, read as the kind given, or created. A row with status 3 thus still expects
    // a table and a silent standard error. The --kv rows fix both edges of its range: 1000 is
    // accepted and 1000.5 refused, 0 is refused and .48 accepted.
    const Case cases[] = {
        // Spellings that work, the old ones among them.
        {{v}, 0, ""},
        {{"--kind", "vsoln", v}, 0, ""},
        {{"--kind", "VSOLN", v}, 0, ""},
        {{v, "--kind", "Vsoln"}, 0, ""},
        {{"--kind", "vsoln", v, "--kv", "13.8"}, 3, ""},
        {{"--kv", "13.8", v}, 3, ""},
        {{v, "--kv", "1000"}, 3, ""},
        {{v, "--kv", ".48"}, 3, ""},
        {{i}, 0, ""},
        {{"--kind", "isoln", i, "--isc-il", "30", "--kv", "13.8"}, 3, ""},
        {{z}, 0, ""},
        {{"--kind", "zbus", z}, 0, ""},
        {{"--kind", "ZSOLN", z, "--fundamental", "50", "--pulses", "12"}, 0, ""},
        {{v, "--format", "csv", "--top", "2"}, 0, ""},
        {{v, "-o", "-"}, 0, ""},
        // Traps, each with its reason.
        {{}, 2, "usage: zavrikon-report [--kind KIND] FILE"},
        {{"--kind", "csoln", v}, 2, "zavrikon-report: unknown kind: csoln (vsoln, isoln, zsoln or zbus)"},
        {{"--kind", "vsoln"}, 2, "zavrikon-report: --kind needs a FILE"},
        {{"--kv", "13.8"}, 2, "zavrikon-report: which FILE?"},
        {{v, i}, 2, "zavrikon-report: one FILE at a time"},
        {{v, "--kv", "0"}, 2, "zavrikon-report: --kv takes kilovolts, a plain decimal above 0 such as 13.8: not 0"},
        {{v, "--kv", "13.8kV"}, 2, "zavrikon-report: --kv takes kilovolts, a plain decimal above 0"},
        {{v, "--kv", "1e3"}, 2, "zavrikon-report: --kv takes kilovolts, a plain decimal above 0"},
        {{v, "--kv", "inf"}, 2, "zavrikon-report: --kv takes kilovolts, a plain decimal above 0"},
        {{v, "--kv", "-13.8"}, 2, "zavrikon-report: --kv takes kilovolts, a plain decimal above 0"},
        {{v, "--kv", "13800"}, 2, "zavrikon-report: --kv takes kilovolts: 13800 kV is no bus voltage (for 13800 V "
                                  "write --kv 13.8)"},
        {{v, "--kv", "1000.5"}, 2, "zavrikon-report: --kv takes kilovolts: 1000.5 kV"},
        {{i, "--kv", "13.8"}, 2, "zavrikon-report: --kv picks the current table: it needs the short-circuit ratio"},
        {{z, "--kv", "13.8"}, 2, "zavrikon-report: limits judge bus voltages and currents"},
        {{v, "--il", "400", "--isc-il", "30"}, 2, "zavrikon-report: --il is in amperes"},
        {{v, "--standard", "ieee519"}, 2, "zavrikon-report: unknown standard: ieee519 (ieee519-2014, ieee519-2022, "
                                          "en50160 or FILE.limits)"},
        {{v, "--standard", "ieee519-2022"}, 2, "zavrikon-report: --standard ieee519-2022 needs --kv KV"},
        {{v, "--format", "pdf"}, 2, "zavrikon-report: unknown format: pdf (text, csv, md or html)"},
        {{v, "--charts", "2"}, 2, "zavrikon-report: --charts applies to the web page: add --format html\n"},
        {{v, "--plot", "3:v"}, 2, "zavrikon-report: unknown option: --plot"},
        {{v, "--exceeding"}, 2, "zavrikon-report: --exceeding needs limits"},
        {{z, "--exceeding"}, 2, "zavrikon-report: --exceeding: resonances exceed no limit"},
        {{v, "--fundamental", "50"}, 2, "zavrikon-report: --fundamental and --pulses describe resonances"},
        {{z, "--pulses", "6.5"}, 2, "zavrikon-report: --pulses takes a converter's pulses, a whole number from 1"},
        {{v, "--top", "0"}, 2, "zavrikon-report: --top takes a count of rows, a whole number from 1"},
        {{twoKinds}, 2, "zavrikon-report: " },
        {{opendss}, 2, "zavrikon-report: " },
        {{prose}, 2, "zavrikon-report: " },
        // The file refused as Open refuses it.
        {{"--kind", "vsoln", "/nonexistent/study.csv"}, 1, "File Reading Error: Data file cannot be opened for reading\n"},
        {{"/nonexistent/study.csv"}, 1, "File Reading Error: Data file cannot be opened for reading\n"},
        {{"--kind", "vsoln", ZV_TEST_DATA}, 1, "File Reading Error: Data file cannot be opened for reading\n"},
        {{"--kind", "isoln", v}, 1, "File Reading Error: Data file format is not ISOLN: it looks like a bus voltage file\n"},
        {{v, "-o", "/nonexistent/dir/r.csv"}, 1, "zavrikon-report: cannot create /nonexistent/dir/r.csv"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Result r = report(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.err[0] == '\0') {
            EXPECT_EQ(r.err, "");
            // rfind with position 0 can match at the very start and nowhere else, so a result of 0
            // means "begins with". The same test is used throughout.
            EXPECT_EQ(r.out.rfind("key,name,", 0), 0u) << r.out;
            continue;
        }
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // The command without arguments is the one row let off the single-line rule, as it prints
        // the usage text.
        if (c.exitCode != 2 || !c.args.empty()) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // A refused command must leave standard output empty, so that a script reading it doesn't
        // take part of a table for a result.
        EXPECT_EQ(r.out, "");
    }
    // What the kind could not be told from says so.
    EXPECT_EQ(report({twoKinds}).err,
              "zavrikon-report: " + twoKinds + ": could be isoln or vsoln by its first record: give --kind KIND\n");
    // The table could check only the program's name for these files, since the message goes on
    // with a path made at run time; here the whole line is compared.
    EXPECT_EQ(report({opendss}).err, "zavrikon-report: " + opendss +
                                         ": an OpenDSS monitor export, not a solution file: convert it with zavrikon-import\n");
    EXPECT_NE(report({prose}).err.find(": not a solution file: its first record fits no kind"), std::string::npos);
    // -o and --output write the same whole table.
    EXPECT_EQ(report({v, "-o", out}).exitCode, 0);
    EXPECT_EQ(harness::fileText(out), report({v}).out);
    // An explicit --format wins over the file's name: `out` ends in .csv, yet it receives aligned
    // text.
    EXPECT_EQ(report({"--output", out, "--kind", "vsoln", v, "--format", "text"}).exitCode, 0);
    EXPECT_EQ(harness::fileText(out).rfind("Bus voltages\n\n", 0), 0u);
    EXPECT_EQ(report({v, "-o", out + ".txt"}).exitCode, 0);  // aligned text by the name
    EXPECT_EQ(harness::fileText(out + ".txt").rfind("Bus voltages\n\n", 0), 0u);
    std::remove((out + ".txt").c_str());
    std::remove(out.c_str());
    std::remove(twoKinds.c_str());
    std::remove(prose.c_str());
}

// On a terminal: aligned tables with no Markdown in them, voltages and currents apart, a mark on
// the rows that exceed; Markdown when asked; CSV when the output is a file.
TEST(ReportCli, TheTerminalLayout) {
    Result r = onTerminal({kExamples + "vsoln.csv", "--kv", "13.8"});
    ASSERT_EQ(r.exitCode, 3) << r.out;
    std::vector<std::string> lines;
    // Cuts the output at each "\n"; text after the last one is not kept.
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    // An assertion that stops the test, because the checks below index up to lines[12].
    ASSERT_GT(lines.size(), 12u) << r.out;
    EXPECT_EQ(lines[0], "Bus voltages, judged by IEEE 519-2014 Table 1, 13.8 kV");
    EXPECT_EQ(lines[1], "");
    const std::string& titles = lines[2];
    // Offsets of two column titles, taken from the title row and reused on the rows below, which
    // works only while the columns are aligned.
    size_t verdict = titles.find("verdict"), worst = titles.find("worst %");
    ASSERT_NE(verdict, std::string::npos) << titles;
    EXPECT_EQ(lines[3].find_first_not_of("- "), std::string::npos) << lines[3];
    std::vector<std::string> keys;
    for (size_t k = 4; k < 9; ++k) {
        const std::string& row = lines[k];
        bool exceeds = row.compare(verdict, 7, "exceeds") == 0;
        EXPECT_TRUE(exceeds || row.compare(verdict, 3, "ok ") == 0) << row;
        EXPECT_EQ(row.rfind("! ", 0) == 0, exceeds) << row;  // the mark, on exceeding rows only
        // "worst %" is 7 characters long, so its last one stands at worst + 6: a right-aligned
        // number must have its last digit there and a blank at worst + 7.
        EXPECT_NE(row[worst + 6], ' ') << row;  // numbers end under the end of their titles
        EXPECT_EQ(row[worst + 7], ' ') << row;
        // The first two characters hold the mark or blanks, and the key runs to the next blank. In
        // "! 3:v ..." that blank is at 5, so 5 - 2 = 3 characters give "3:v".
        keys.push_back(row.substr(2, row.find(' ', 2) - 2));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"3:v", "4:v", "12:v", "2:v", "1:v"}));  // worst first
    EXPECT_EQ(lines[10], "4 of 5 bus voltages exceed IEEE 519-2014 Table 1, 13.8 kV");
    EXPECT_EQ(lines[12], "Bus currents");
    EXPECT_EQ(r.out.find('|'), std::string::npos);
    EXPECT_EQ(r.out.find('\\'), std::string::npos);

    // A scan's column title has bars of its own, so the test for Markdown looks for an escaped bar
    // here, not for any bar.
    Result scan = onTerminal({kExamples + "zsoln.csv"});
    EXPECT_EQ(scan.exitCode, 0);
    EXPECT_NE(scan.out.find("|Z| (ohm)"), std::string::npos) << scan.out;  // as written, no escape
    EXPECT_EQ(scan.out.find("\\|"), std::string::npos);

    Result md = onTerminal({kExamples + "vsoln.csv", "--format", "md"});
    EXPECT_EQ(md.out.rfind("## Bus voltages\n\n| key | name |", 0), 0u) << md.out;
    std::string file = "/tmp/zavrikon-report-cli-" + std::to_string(getpid()) + "-tty.csv";
    Result toFile = onTerminal({kExamples + "vsoln.csv", "-o", file});
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(harness::fileText(file).rfind("key,name,", 0), 0u);
    std::remove(file.c_str());
    Result bare = onTerminal({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out.rfind("usage: zavrikon-report", 0), 0u);
}

// --help and the manual list every built-in standard with its source table, and show a user's
// table that reads as they document it.
TEST(ReportCli, HelpAndManualNameEveryStandardAndAUsersTable) {
    Result help = report({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: zavrikon-report [--kind KIND] FILE", 0), 0u);
    std::string page = harness::fileText(std::string(ZV_SOURCE_DIR) + "/dist/man/zavrikon-report.1.in");
    ASSERT_FALSE(page.empty());
    std::string reader;  // the page as read: \- is a minus sign, fonts dropped
    // `\-` is two characters and `\fB` three; the loop's own step takes one of them, so the
    // branches skip 1 and 2 more. `\fB\-\-kv\fR` is read as "--kv". Other escapes pass through
    // unchanged.
    for (size_t k = 0; k < page.size(); ++k) {
        if (page.compare(k, 2, "\\-") == 0) {
            reader += '-';
            ++k;
        } else if (page.compare(k, 2, "\\f") == 0) {
            k += 2;
        } else {
            reader += page[k];
        }
    }
    // The list comes from the library itself, so a standard added there fails this test until both
    // the help and the manual name it.
    for (const study::StandardInfo& s : study::built_in_standards()) {
        SCOPED_TRACE(s.option);
        EXPECT_NE(help.out.find(s.option), std::string::npos);
        EXPECT_NE(reader.find(s.option), std::string::npos);
    }
    // Each run of blanks and line ends becomes one blank and leading ones vanish, so "by Tables
    // 2,\n   3 and 4" still matches "by Tables 2, 3 and 4".
    auto words = [](const std::string& text) {  // lines folded anywhere read as one
        std::string w;
        for (char c : text)
            if (c != ' ' && c != '\n') w += c;
            else if (!w.empty() && w.back() != ' ') w += ' ';
        return w;
    };
    for (const char* table : {"bus voltages by Table 1", "by Tables 2, 3 and 4", "EN 50160"}) {
        EXPECT_NE(words(help.out).find(table), std::string::npos) << table;
        EXPECT_NE(words(reader).find(table), std::string::npos) << table;
    }
    // The example tables, as they stand in both, read without a refusal.
    auto example = [](const std::string& text, const std::string& from) {
        // The inner search finds the section, the outer one the example after it. If either is
        // missing the result is npos and an empty string is returned, which the check for empty
        // lines below turns into a failure.
        size_t start = text.find("# the planning levels", text.find(from));
        if (start == std::string::npos) return std::string();
        // The example ends at a blank line or at the page's .EE, whichever comes first. With
        // neither, npos makes substr run to the end of the text.
        size_t end = std::min(text.find("\n\n", start), text.find("\n.EE", start));
        return text.substr(start, end - start);
    };
    for (const std::string& text : {example(help.out, "A FILE.limits"), example(reader, ".SS The limits file")}) {
        std::string lines;  // the help indents its example; the page sets it in .EX
        for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
            nl = text.find('\n', at);
            // A last line without "\n" ends at the text's size; the next start is then past the
            // end and the loop stops.
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(at, nl - at);
            // Drops the page's .EX and .EE requests. The help's indentation stays, so the parser
            // has to accept indented lines.
            if (line.rfind(".E", 0) != 0) lines += line + "\n";
        }
        study::LimitSet set;
        std::string why;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(study::parse_user_limits(lines, "example.limits", &set, &why)) << why << "\n" << lines;
        // The name shows that the table's contents reached the set, beyond the parser having
        // raised no objection.
        EXPECT_EQ(set.name(), "Northern Grid planning levels 2025");
    }
}

}  // namespace
