// zavrikon-report --format html end to end: one valid, self-contained page for each kind of file,
// the same bytes for the same inputs, its inputs named by their real digests, its charts the very
// SVG the renderer writes for the same plot, the items it draws, and a long table folded whole.
// (The page in a real browser: tests/browser/.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kReport = std::string(ZV_BINARY_DIR) + "/zavrikon-report";
const std::string kRender = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kGen = std::string(ZV_BINARY_DIR) + "/zavrikon-gen";
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";

std::string example(const char* kind) { return kExamples + "/feeder_f2_" + kind + ".csv"; }

using Result = harness::CommandResult;

class ReportHtml : public ::testing::Test {
protected:
    void SetUp() override {
        dir = harness::makeScratchDir("zavrikon-report-html-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Result run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        return harness::runCommand(args, dir);
    }
    // The page for `args` (FILE and options; -o page.html added).
    std::string page(std::vector<std::string> args, int exitCode, const std::string& name = "page.html") {
        args.push_back("-o");
        args.push_back(name);
        Result r = run(kReport, args);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        return harness::fileText(dir + "/" + name);
    }
    std::string dir;
};

// Every <svg> element of a page, in order.
std::vector<std::string> svgs(const std::string& html) {
    std::vector<std::string> out;
    for (size_t at = 0; (at = html.find("<svg", at)) != std::string::npos;) {
        size_t end = html.find("</svg>", at);
        if (end == std::string::npos) break;
        out.push_back(html.substr(at, end + 6 - at));
        at = end;
    }
    return out;
}

// Two long texts equal, or where they first part.
::testing::AssertionResult sameText(const std::string& a, const std::string& b) {
    if (a == b) return ::testing::AssertionSuccess();
    size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
    return ::testing::AssertionFailure() << "they part at byte " << at << " of " << a.size() << " and " << b.size()
                                         << ": \"" << a.substr(at, 80) << "\" against \"" << b.substr(at, 80) << "\"";
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// An HTML5 parser's verdict (Debian's python3-html5lib, strict: the first parse error fails).
std::string parseErrors(const std::string& path) {
    Result r = harness::runCommand({"/usr/bin/python3", "-c",
                                    "import sys, html5lib\n"
                                    "p = html5lib.HTMLParser(strict=True)\n"
                                    "try:\n  p.parse(open(sys.argv[1], 'rb'))\n"
                                    "except Exception as e:\n  print(e, p.errors[:3]); sys.exit(1)\n",
                                    path});
    return r.exitCode == 0 ? "" : r.out + r.err;
}

// Anything the page could fetch: an element's source, a link that is not to its own data or
// parts, a stylesheet's url() (url(#hatch) is the SVG's own pattern) or import, an address. The SVG
// namespace's name is a name, not a request.
std::vector<std::string> references(const std::string& html) {
    std::string text = html;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    for (size_t at; (at = text.find(ns)) != std::string::npos;) text.erase(at, ns.size());
    std::vector<std::string> found;
    auto look = [&](const std::string& what, const std::vector<std::string>& allowedAfter) {
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
            bool allowed = std::any_of(allowedAfter.begin(), allowedAfter.end(), [&](const std::string& after) {
                return text.compare(at + what.size(), after.size(), after) == 0;
            });
            if (!allowed) found.push_back(text.substr(at, 40));
        }
    };
    for (const char* attribute : {" src=", " action=", " poster=", " srcset=", " data=", " xlink:href="})
        look(attribute, {});
    look(" href=\"", {"data:", "#"});
    look("url(", {"#"});
    for (const char* other : {"@import", "http:", "https:", "file:", "//"}) look(other, {});
    return found;
}

TEST_F(ReportHtml, EachKindGivesOneValidSelfContainedPage) {
    // The check itself finds what it looks for.
    EXPECT_EQ(references("<img SRC=\"a.png\"><a href=\"#t\">url(#h) url(x.png)<a href=\"data:,\">").size(), 2u);
    const struct {
        const char* kind;
        std::vector<std::string> options;
        int exitCode;
        size_t charts;
    } cases[] = {
        {"vsoln", {"--kv", "13.8", "--isc-il", "35"}, 3, 14},  // 7 items over their limits, 2 charts each
        {"isoln", {"--isc-il", "35", "--kv", "13.8"}, 3, 0},
        {"zsoln", {}, 0, 0},
        {"vsoln", {}, 0, 0},  // nothing judged: nothing drawn, and the page says why
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + (" " + std::to_string(c.options.size())));
        std::vector<std::string> args = {example(c.kind), "--format", "html"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string html = page(args, c.exitCode);
        ASSERT_FALSE(html.empty());
        EXPECT_EQ(parseErrors(dir + "/page.html"), "");
        EXPECT_EQ(references(html), std::vector<std::string>());
        EXPECT_NE(html.find("<h1>HARMONIC LOAD FLOW - 13.8 KV FEEDER F2, 6-PULSE DRIVE AT BUS 3"), std::string::npos);
        // The rows' CSV as --format csv writes it, inside the page.
        Result csv = run(kReport, [&] {
            auto a = args;
            a[2] = "csv";
            return a;
        }());
        EXPECT_NE(html.find("href=\"data:text/csv;charset=utf-8;base64,"), std::string::npos);
        Result decoded = harness::runCommand(
            {"/usr/bin/python3", "-c",
             "import sys, re, base64\n"
             "m = re.search(r'base64,([A-Za-z0-9+/=]*)\"', open(sys.argv[1]).read())\n"
             "sys.stdout.write(base64.b64decode(m.group(1)).decode())\n",
             dir + "/page.html"});
        EXPECT_TRUE(sameText(decoded.out, csv.out));
        if (std::string(c.kind) == "vsoln" && c.options.empty()) {
            EXPECT_NE(html.find("without limits (--kv, --isc-il or --standard) none is judged"), std::string::npos);
        }
        if (c.charts) {
            EXPECT_EQ(svgs(html).size(), c.charts);
        }
    }
}

// The page holds no clock: the same inputs give the same bytes, and --stamp says when.
TEST_F(ReportHtml, SameInputsSameBytesUnlessStamped) {
    std::vector<std::string> args = {example("zsoln"), "--format", "html"};
    std::string first = page(args, 0, "a.html"), second = page(args, 0, "a.html");
    EXPECT_TRUE(first == second) << "the same inputs gave other bytes";
    args.push_back("--stamp");
    std::string stamped = page(args, 0, "c.html");
    // "Written by zavrikon-report VERSION at YYYY-MM-DD HH:MM:SS UTC."
    size_t by = stamped.find("Written by zavrikon-report "), at = stamped.find(" at ", by), utc = stamped.find(" UTC.", at);
    ASSERT_NE(utc, std::string::npos);
    EXPECT_EQ(utc - at, std::string(" at 2026-12-25 18:00:00").size());
    EXPECT_EQ(first.find(" UTC."), std::string::npos);
    EXPECT_NE(first.find("Written by zavrikon-report "), std::string::npos);
    // Both options belong to the page alone.
    for (const char* option : {"--stamp", "--charts"}) {
        std::vector<std::string> a = {example("zsoln"), option};
        if (std::string(option) == "--charts") a.push_back("3");
        Result r = run(kReport, a);
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_NE(r.err.find("add --format html"), std::string::npos) << r.err;
    }
    for (const char* bad : {"-1", "x", "1.5", "1001"}) {
        Result r = run(kReport, {example("zsoln"), "-o", "p.html", "--charts", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_FALSE(fs::exists(dir + "/p.html")) << bad;
    }
}

// Each input named by its size and SHA-256 as sha256sum computes them, a user's table of limits
// too, and the command line as a shell reads it back.
TEST_F(ReportHtml, InputsCarryTheirRealDigests) {
    std::string limits = dir + "/our levels.limits";
    std::FILE* f = std::fopen(limits.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("standard = Our planning levels\nthd = 4\n2-25 = 1.5\n", f);
    std::fclose(f);
    std::string html = page({example("vsoln"), "--standard", limits, "--format", "html", "--charts", "1"}, 3);
    for (const std::string& file : {example("vsoln"), limits}) {
        SCOPED_TRACE(file);
        Result sum = harness::runCommand({"sha256sum", file});
        ASSERT_EQ(sum.exitCode, 0);
        std::string hex = sum.out.substr(0, 64);
        EXPECT_NE(html.find("<td class=\"n\">" + std::to_string(fs::file_size(file)) + "</td><td><code>" + hex),
                  std::string::npos);
    }
    EXPECT_NE(html.find("the user&#39;s table " + limits), std::string::npos);
    EXPECT_NE(html.find("Command line: <code>zavrikon-report " + example("vsoln") + " --standard &#39;" + limits +
                        "&#39; --format html --charts 1 -o page.html</code>"),
              std::string::npos);
    EXPECT_EQ(count(html, "<figure class=\"figure\">"), 1u) << "--charts 1";
}

// The charts are the renderer's own SVG for the same plot, byte for byte: an item's spectrum with
// the report's limits, its waveform (which the session draws by Redraw after the spectrum, where
// the renderer opens the file afresh), and a scan.
TEST_F(ReportHtml, ChartsAreTheRenderersSvg) {
    std::string html = page({example("vsoln"), "--kv", "13.8", "--isc-il", "35", "--format", "html", "--charts", "2"}, 3);
    std::vector<std::string> drawn = svgs(html);
    ASSERT_EQ(drawn.size(), 4u);
    // The worst items, by their percent of limit: the capacitor bank's current, then the load's.
    EXPECT_LT(html.find("<figcaption>4:i CAP BANK: THD 77.0 %"), html.find("<figcaption>12:i LOAD 12"));
    const struct {
        std::vector<std::string> args;
        size_t at;
    } same[] = {
        {{"--kind", "vsoln", example("vsoln"), "--chart", "spectrum", "--kv", "13.8", "--isc-il", "35", "--plot", "4:i"}, 0},
        {{"--kind", "vsoln", example("vsoln"), "--plot", "4:i"}, 1},
        {{"--kind", "vsoln", example("vsoln"), "--chart", "spectrum", "--kv", "13.8", "--isc-il", "35", "--plot", "12:i"}, 2},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.at);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "r.svg"});
        Result r = run(kRender, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string svg = harness::fileText(dir + "/r.svg");
        EXPECT_TRUE(sameText(drawn[c.at], svg.substr(svg.find("<svg"), svg.rfind("</svg>") + 6 - svg.find("<svg"))));
    }
    // Each with a text alternative and a title.
    EXPECT_EQ(count(html, "<div role=\"img\" aria-label=\""), 4u);
    EXPECT_NE(html.find("title=\"Spectrum of 4:i CAP BANK\""), std::string::npos);

    std::string scan = page({example("zsoln"), "--format", "html"}, 0, "z.html");
    std::vector<std::string> scans = svgs(scan);
    ASSERT_FALSE(scans.empty());
    size_t first = scan.find("<figure class=\"figure\">\n<figcaption>");
    ASSERT_NE(first, std::string::npos);
    first += std::string("<figure class=\"figure\">\n<figcaption>").size();
    std::string key = scan.substr(first, scan.find(' ', first) - first);
    Result r = run(kRender, {"--kind", "zsoln", example("zsoln"), "--plot", key, "-o", "z.svg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string svg = harness::fileText(dir + "/z.svg");
    EXPECT_TRUE(sameText(scans[0], svg.substr(svg.find("<svg"), svg.rfind("</svg>") + 6 - svg.find("<svg"))));
}

// Two cases compared: both files named by their digests, the comparison's change columns in the
// tables and its CSV (as --format csv writes it) in the link, the charts the case after's, and the
// comparison's exit status.
TEST_F(ReportHtml, AComparisonsPageHoldsBothCasesAndTheChange) {
    const std::string after = std::string(ZV_TEST_DATA) + "/plant_after_vsoln.csv",
                      before = std::string(ZV_TEST_DATA) + "/plant_before_vsoln.csv";
    std::vector<std::string> args = {after, "--against", before, "--kv", "13.8", "--isc-il", "10"};
    std::vector<std::string> html_args = args;
    html_args.insert(html_args.end(), {"--format", "html"});
    std::string html = page(html_args, 3);
    EXPECT_EQ(parseErrors(dir + "/page.html"), "");
    for (const std::string& file : {after, before}) {
        Result sum = harness::runCommand({"sha256sum", file});
        ASSERT_EQ(sum.exitCode, 0);
        EXPECT_NE(html.find("<tr><td>" + file + "</td><td class=\"n\">" + std::to_string(fs::file_size(file)) +
                            "</td><td><code>" + sum.out.substr(0, 64)),
                  std::string::npos)
            << file;
    }
    EXPECT_NE(html.find("data-name=\"thd_before_percent\""), std::string::npos);
    EXPECT_NE(html.find("data-name=\"change\""), std::string::npos);
    std::vector<std::string> csv_args = args;
    csv_args.insert(csv_args.end(), {"--format", "csv"});
    Result csv = run(kReport, csv_args);
    Result decoded = harness::runCommand(
        {"/usr/bin/python3", "-c",
         "import sys, re, base64\n"
         "m = re.search(r'base64,([A-Za-z0-9+/=]*)\"', open(sys.argv[1]).read())\n"
         "sys.stdout.write(base64.b64decode(m.group(1)).decode())\n",
         dir + "/page.html"});
    EXPECT_TRUE(sameText(decoded.out, csv.out));
    EXPECT_NE(html.find("<h2>Charts of the worst items of " + after + " (the case after)</h2>"), std::string::npos);
    EXPECT_EQ(svgs(html).size(), 4u);
}

// A table of hundreds of rows is folded away under <details>, every row still in the file; rows
// over their limits carry the word as well as the class.
TEST_F(ReportHtml, LongTablesFoldWholeAndExceedingRowsSayIt) {
    Result gen = run(kGen, {"vsoln", "1", "big.csv"});
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    std::string html = page({"big.csv", "--kv", "200", "--format", "html", "--charts", "0"}, 3);
    Result csv = run(kReport, {"big.csv", "--kv", "200", "--format", "csv"});
    std::vector<harness::CsvRow> rows = harness::csvRows(csv.out);
    ASSERT_GT(rows.size(), 300u);
    size_t exceeding = 0;
    for (const auto& row : rows) exceeding += row.at("verdict") == "exceeds";
    EXPECT_EQ(count(html, "<tr class=\"exceeds\">"), exceeding);
    EXPECT_EQ(count(html, "<span class=\"mark\">&#9650; exceeds: </span>"), exceeding);
    ASSERT_GT(exceeding, 0u);
    size_t items = html.find("<table class=\"items\">"), end = html.find("The rows as CSV");
    ASSERT_LT(items, end);
    std::string tables = html.substr(items, end - items);
    EXPECT_EQ(count(tables, "<tr"), rows.size() + count(tables, "<thead><tr>")) << "every row in the file";
    EXPECT_NE(html.find("<details><summary>All "), std::string::npos);
    EXPECT_EQ(svgs(html).size(), 0u) << "--charts 0";
}

}  // namespace
