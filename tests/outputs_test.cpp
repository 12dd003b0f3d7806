// Every output of every tool, through every kind of target: each goes through the one output door,
// so each behaves alike (links followed and kept, modes kept, long names, whole or nothing).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The paths come from build definitions: the tools are run from the build tree, the sample
// solution is read from the source tree.
const std::string kBin = ZV_BINARY_DIR;
const std::string kExamples = std::string(ZV_SOURCE_DIR) + "/examples";
const std::string kData = ZV_TEST_DATA;

// One output: the command line that writes it to OUT, and its file name's extension.
struct Output {
    const char* name;
    // Starts with its dot. It is the only difference between the two report -o rows, whose command
    // lines are otherwise the same.
    const char* ext;
    // Called once for the plain file and again for each target, so a row must give the same
    // command for any OUT.
    std::function<std::vector<std::string>(const std::string& out)> argv;
};

std::vector<Output> outputs() {
    const std::string render = kBin + "/zavrikon-render", report = kBin + "/zavrikon-report",
                      import = kBin + "/zavrikon-import", v = kExamples + "/feeder_f2_vsoln.csv";
    // Makes an argv function for one option. Both lambdas capture by copy because the strings are
    // locals of outputs() and are gone when the rows are run.
    auto chart = [=](const char* option) {
        return [=](const std::string& out) {
            return std::vector<std::string>{render, "--kind", "vsoln", v, "--plot", "3:v", option, out};
        };
    };
    return {
        {"render --export .bmp (the window's File/Export)", ".bmp", chart("--export")},
        {"render --export .png", ".png", chart("--export")},
        {"render --export .svg", ".svg", chart("--export")},
        {"render --data", ".csv", chart("--data")},
        {"render --metafile", ".met", chart("--metafile")},
        {"report -o .csv", ".csv",
         [=](const std::string& out) { return std::vector<std::string>{report, "--kind", "vsoln", v, "-o", out}; }},
        {"report -o .md", ".md",
         [=](const std::string& out) { return std::vector<std::string>{report, "--kind", "vsoln", v, "-o", out}; }},
        {"import -o", ".csv",
         [=](const std::string& out) {
             return std::vector<std::string>{import, "vsoln", "-o", out, kData + "/feeder_Mon_pcc_1.csv"};
         }},
    };
}

// Follows links, so a link reports the mode of the file it leads to. The mask drops the file type
// and keeps the permission and special bits; a path that cannot be read gives 0.
mode_t modeOf(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Collects relative names at every depth, links included, so that a before and an after set can be
// compared directly.
std::set<std::string> namesUnder(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().lexically_relative(dir).string());
    return out;
}

// How a target stands before the tool writes, and what must hold after.
struct Target {
    const char* name;
    // Builds the starting state inside dir, which is new and empty for each pair of output and
    // target.
    std::function<std::string(const std::string& dir, const std::string& ext)> setup;  // the OUT to give
    bool succeeds;
    // Given without its extension, which the loop appends. "-" means there are no bytes to read
    // back.
    std::string file;  // where the bytes land (relative; empty: OUT itself)
    mode_t mode;       // that file's mode after (0: a new file's)
};

TEST(Outputs, EveryOutputOfEveryToolGoesThroughTheDoor) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 a new file is expected to have mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    const Target targets[] = {
        {"a link to a published file", [](const std::string& d, const std::string& ext) {
             fs::create_directories(d + "/site");
             harness::runCommand({"sh", "-c", "printf stale > site/chart" + ext + " && chmod 640 site/chart" + ext}, d);
             // A relative link is resolved from the folder that holds it, so latest.svg leads to
             // site/chart.svg under d.
             fs::create_symlink("site/chart" + ext, d + "/latest" + ext);
             return d + "/latest" + ext;
         }, true, "site/chart", 0640},
        {"a file of mode 600", [](const std::string& d, const std::string& ext) {
             harness::runCommand({"sh", "-c", "printf old > old" + ext + " && chmod 600 old" + ext}, d);
             return d + "/old" + ext;
         }, true, "", 0600},
        {"a 252-character name", [](const std::string& d, const std::string& ext) {
             // The extension counts towards the 252, which leaves only three characters below the
             // usual limit of 255 for one name. A temporary name made by adding more than that to
             // OUT could not be created.
             return d + "/" + std::string(252 - ext.size(), 'n') + ext;
         }, true, "", 0},
        {"a loop of links", [](const std::string& d, const std::string& ext) {
             // Each link names the other, so following them never reaches a file.
             fs::create_symlink("b" + ext, d + "/a" + ext);
             fs::create_symlink("a" + ext, d + "/b" + ext);
             return d + "/a" + ext;
         }, false, "", 0},
        {"a folder that does not exist", [](const std::string& d, const std::string& ext) {
             // Nothing under d exists here, and the comparison of names below also requires that
             // the tool creates no folders on the way.
             return d + "/no/such/out" + ext;
         }, false, "", 0},
        {"a device", [](const std::string&, const std::string&) { return std::string("/dev/null"); }, true, "-", 0},
    };
    for (const Output& o : outputs()) {
        SCOPED_TRACE(o.name);
        // The bytes this output writes to a plain new file: what every target must end up holding.
        std::string plainDir = harness::makeScratchDir("zv_outputs_");
        ASSERT_FALSE(plainDir.empty());
        std::string plain = plainDir + "/plain" + std::string(o.ext);
        harness::CommandResult r = harness::runCommand(o.argv(plain), plainDir);
        // Exit codes 0 and 3 both count as an output written; the bytes are checked in either
        // case.
        ASSERT_EQ(r.exitCode == 0 || r.exitCode == 3, true) << r.err;
        std::string want = harness::fileText(plain);
        // An empty reference would let an empty target pass the comparison further down.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(modeOf(plain), 0666 & ~mask);
        fs::remove_all(plainDir);

        for (const Target& t : targets) {
            SCOPED_TRACE(t.name);
            std::string dir = harness::makeScratchDir("zv_outputs_");
            std::string out = t.setup(dir, o.ext);
            // Taken after setup, so the links and old files it made belong to the expected names.
            std::set<std::string> before = namesUnder(dir);
            r = harness::runCommand(o.argv(out), dir);
            std::set<std::string> after = namesUnder(dir);
            if (t.succeeds) {
                EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << ": " << r.err;
                if (t.file != "-") {
                    // For the link target and .bmp this is dir/site/chart.bmp, the file behind the
                    // link rather than OUT.
                    std::string file = t.file.empty() ? out : dir + "/" + t.file + o.ext;
                    EXPECT_EQ(harness::fileText(file), want) << "not the output, whole";
                    EXPECT_EQ(modeOf(file), t.mode ? t.mode : (0666 & ~mask));
                    // OUT may be new, so its name is allowed to appear. For the old file it is
                    // already in the set and the insert changes nothing.
                    if (t.file.empty() && fs::path(out).parent_path() == dir) before.insert(fs::path(out).filename());
                    // Only a target that names another file was given as a link, and OUT must
                    // still be one after the write.
                    EXPECT_TRUE(fs::is_symlink(out) || t.file.empty()) << "the link was replaced";
                }
            } else {
                EXPECT_NE(r.exitCode, 0) << "a failed output reported as success";
                EXPECT_FALSE(r.err.empty());
            }
            // Equality works both ways: an extra name such as a leftover temporary file fails, and
            // so does a name that has vanished.
            EXPECT_EQ(after, before) << "a file was left beside the target";
            fs::remove_all(dir);
        }
    }
}

}  // namespace
