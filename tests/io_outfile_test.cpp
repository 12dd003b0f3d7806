// The output door: every way a target can stand, and what a write through it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "io/io.h"
#include "outfile.h"

namespace fs = std::filesystem;

namespace {

// A folder gets a marker text, so a folder in the target's place can be compared before and after
// like a file. A missing file or an unending chain of links reads as empty. Links are followed,
// and on a pipe the read lasts until the writer closes it.
std::string slurp(const std::string& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return "<a folder>";
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The mode is set by chmod after the write, because the mode given at creation would be cut by the
// umask.
void put(const std::string& p, const std::string& text, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

// Follows links, so it reports the target's mode; 0 stands for a path that cannot be examined. The
// mask 07777 keeps the set-id and sticky bits, so an unexpected one would show.
mode_t modeOf(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name under a folder, links and all, so a file left beside a target shows.
std::set<std::string> namesUnder(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
    return out;
}

class OutFileDoor : public testing::Test {
protected:
    std::string dir;
    // The process's umask, from which the mode of a new file is worked out: with 022, 0666 becomes
    // 0644.
    mode_t mask = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_outfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        mask = ::umask(0);
        ::umask(mask);
    }
    void TearDown() override {
        // Armed failures outlive the fixture; left on, they would strike the next test.
        plat::io_fail_write(0, 0);
        plat::io_fail_open(0, 0);
        ::chmod(dir.c_str(), 0755);
        // The folder was made writable again just before, since a test that stops while it is
        // read-only would leave files that cannot be removed.
        fs::remove_all(dir);
    }
};

// One scene and its expected end. On success an empty file name means that the bytes belong at the
// path setup returned.
struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> setup;  // makes the scene, gives the path
    unsigned flags;
    int err;                  // 0: the write succeeds; else the errno it fails with
    std::string file;         // where the bytes end up (relative to dir), on success
    mode_t mode;              // that file's mode afterwards; 0: 0666 less the umask
    std::set<std::string> links;  // names that must still be symbolic links afterwards
};

TEST_F(OutFileDoor, EveryKindOfTargetEndsWholeOrUntouched) {
    // File names are commonly limited to 255 bytes, so a temporary name made by adding more than
    // three characters to this one could not be created.
    const std::string longName(252, 'n');
    const Case cases[] = {
        {"a new file", [](const std::string& d) { return d + "/new.png"; }, 0, 0, "new.png", 0, {}},
        {"a file of mode 600 replaced",
         [](const std::string& d) { put(d + "/old.png", "old bytes", 0600); return d + "/old.png"; }, 0, 0,
         "old.png", 0600, {}},
        {"a link to a file: the file is replaced, the link stays",
         [](const std::string& d) {
             fs::create_directories(d + "/site");
             put(d + "/site/chart.png", "stale", 0640);
             // The link's text is relative and counts from the folder that holds the link, not
             // from the working directory.
             fs::create_symlink("site/chart.png", d + "/latest.png");
             return d + "/latest.png";
         },
         0, 0, "site/chart.png", 0640, {"latest.png"}},
        {"a chain of links, relative and absolute",
         [](const std::string& d) {
             fs::create_directories(d + "/a/b");
             put(d + "/a/b/real.csv", "stale", 0600);
             fs::create_symlink(d + "/a/b/real.csv", d + "/a/abs.csv");
             // first.csv leads to a/abs.csv, which leads to a/b/real.csv. Stopping after one step
             // would turn the middle link into a file, and the list of links would show it.
             fs::create_symlink("a/abs.csv", d + "/first.csv");
             return d + "/first.csv";
         },
         0, 0, "a/b/real.csv", 0600, {"first.csv", "a/abs.csv"}},
        {"a link to no file yet: the file it names is made",
         [](const std::string& d) {
             fs::create_symlink("made.svg", d + "/dangling.svg");
             return d + "/dangling.svg";
         },
         0, 0, "made.svg", 0, {"dangling.svg"}},
        {"a loop of links is refused",
         [](const std::string& d) {
             fs::create_symlink("loop2", d + "/loop1");
             fs::create_symlink("loop1", d + "/loop2");
             return d + "/loop1";
         },
         0, ELOOP, "", 0, {"loop1", "loop2"}},
        {"a link where the caller refuses links",
         [](const std::string& d) {
             // This link is sound and would be followed without the flag; with it, the write fails
             // with the same error as a loop.
             put(d + "/target.met", "keep", 0644);
             fs::create_symlink("target.met", d + "/chart.met");
             return d + "/chart.met";
         },
         plat::kOutNoFollow, ELOOP, "", 0, {"chart.met"}},
        {"a 252-character name, new",
         [&](const std::string& d) { return d + "/" + longName; }, 0, 0, longName, 0, {}},
        {"a 252-character name, replaced",
         [&](const std::string& d) { put(d + "/" + longName, "old", 0600); return d + "/" + longName; }, 0, 0,
         longName, 0600, {}},
        {"a path near the system's limit: the temporary name beside it is longer than the target's",
         [](const std::string& d) {
             // Whole folders of 201 characters, slash included, are added while they fit. With a
             // PATH_MAX of 4096 and a 22-character dir, twenty of them bring the path to 4042.
             std::string p = d;
             while (p.size() + 201 < PATH_MAX - 10) p += "/" + std::string(200, 'd');
             // Fills up to exactly PATH_MAX - 10: here a slash and 43 letters make 4086. With
             // "/c.png" the target has 4092 characters, which leaves room for three more before
             // the terminator.
             p += "/" + std::string(PATH_MAX - 10 - p.size() - 1, 'e');
             fs::create_directories(p);
             return p + "/c.png";
         },
         0, 0, "", 0, {}},
        {"a folder in the target's place", [](const std::string& d) { fs::create_directory(d + "/sub"); return d + "/sub"; },
         0, EISDIR, "", 0, {}},
        {"a missing folder", [](const std::string& d) { return d + "/no/such/c.png"; }, 0, ENOENT, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder, so names and links of the last case cannot enter this one's
        // comparison.
        fs::remove_all(dir);
        fs::create_directory(dir);
        std::string path = c.setup(dir);
        // Taken after the setup and before the write, so that any difference later is the write's
        // doing.
        std::set<std::string> before = namesUnder(dir);
        std::string oldBytes = c.err ? slurp(path) : "";
        int err = 0;
        bool ok = plat::write_whole(path.c_str(), "new bytes", 9, c.flags, &err);
        EXPECT_EQ(ok, c.err == 0);
        // err starts at 0, so this also checks that a success reports no error.
        EXPECT_EQ(err, c.err) << std::strerror(err);
        std::set<std::string> after = namesUnder(dir);
        if (c.err == 0) {
            std::string file = c.file.empty() ? path : dir + "/" + c.file;
            EXPECT_EQ(slurp(file), "new bytes");
            EXPECT_EQ(modeOf(file), c.mode ? c.mode : (0666 & ~mask));
            // A new target is in the later set alone, a replaced one in both. Taking it out of
            // both leaves the names that must not have changed.
            after.erase(file);
            before.erase(file);
        } else {
            EXPECT_EQ(slurp(path), oldBytes) << "a refused write changed the old file";
        }
        EXPECT_EQ(after, before) << "a file was left beside the target, or one went missing";
        for (const std::string& l : c.links) EXPECT_TRUE(fs::is_symlink(dir + "/" + l)) << l;
    }
}

TEST_F(OutFileDoor, DevicesAndPipesAreWrittenInPlace) {
    EXPECT_TRUE(plat::write_whole("/dev/null", "x", 1));
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Had the write replaced its target by a new file, as it does for regular files, the device
    // would be gone.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    int err = 0;
    EXPECT_FALSE(plat::write_whole("/dev/full", "x", 1, 0, &err));
    EXPECT_EQ(err, ENOSPC);

    std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a pipe waits for the other end, so the reader needs its own thread; in one thread
    // the write would block for ever.
    std::thread reader([&] { got = slurp(fifo); });
    EXPECT_TRUE(plat::write_whole(fifo.c_str(), "through the pipe", 16));
    // got belongs to the reader until it has finished, so it may be looked at only after this.
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    // The pipe is still the only name: no temporary file was made beside it.
    EXPECT_EQ(namesUnder(dir), std::set<std::string>{fifo});

    // The program's own files never wait for a reader that may not come.
    err = 0;
    EXPECT_FALSE(plat::write_whole(fifo.c_str(), "x", 1, plat::kOutNoFollow, &err));
    // The reader has gone, and an open for writing that does not wait then fails with this code.
    EXPECT_EQ(err, ENXIO);

    // "-" is standard output only where the caller says so.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Standard output is redirected in a child, so the test program's own output is left alone.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::_exit(plat::write_whole("-", "to stdout", 9, plat::kOutStandard) ? 0 : 1);
    }
    ::close(fds[1]);
    char buf[32] = {};
    ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A failed read gives -1, which as an unsigned length would be enormous; it is turned into an
    // empty string instead.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "to stdout");
    // "-" is a relative name, so the working directory is moved to the scratch folder to keep the
    // file there.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_TRUE(plat::write_whole("-", "a file", 6));  // without the flag, a file named "-"
    EXPECT_EQ(slurp(dir + "/-"), "a file");
    ASSERT_EQ(::chdir("/"), 0);
}

// A failure at any step leaves the old file whole and nothing beside it.
TEST_F(OutFileDoor, AFailureLeavesTheOldFileAndNothingBeside) {
    const std::string path = dir + "/chart.png";
    struct Failure {
        const char* name;
        // Sets up the failure just before the write. The first number says which coming call fails
        // and the second is the errno it gives; 0, 0 switches the failure off.
        std::function<void()> arm;
        int err;
    };
    const Failure failures[] = {
        {"the temporary file cannot be made", [] { plat::io_fail_open(1, EACCES); }, EACCES},
        {"the first write fails (a full disk)", [] { plat::io_fail_write(1, ENOSPC); }, ENOSPC},
        {"a later write fails", [] { plat::io_fail_write(2, EIO); }, EIO},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        put(path, "the old chart", 0600);
        f.arm();
        plat::OutFile out;
        bool ok = plat::out_open(&out, path.c_str());
        // Two writes are made so that a failure can also come after an earlier write has gone
        // through. The chain stops at the first step that fails.
        ok = ok && plat::out_write(&out, "new ", 4) && plat::out_write(&out, "bytes", 5);
        if (ok) {
            ok = plat::out_commit(&out);
        } else if (out.fd >= 0) {
            // A failed write leaves the output open, and the commit must then refuse, remove the
            // temporary file and keep the old one. After a failed open there is nothing to commit.
            EXPECT_FALSE(plat::out_commit(&out)) << "a failed write was committed";
        }
        EXPECT_FALSE(ok);
        // Checked after the commit, so the clean-up must keep the errno of the step that failed
        // and not put its own in its place.
        EXPECT_EQ(errno, f.err);
        EXPECT_EQ(slurp(path), "the old chart");
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(namesUnder(dir), std::set<std::string>{path});
        plat::io_fail_open(0, 0);
        plat::io_fail_write(0, 0);
    }

    // A folder that cannot be written: even root cannot make a file in /proc's folders, where a
    // regular file can still be written in place.
    int err = 0;
    std::string comm = "/proc/self/comm", before = slurp(comm);
    EXPECT_FALSE(plat::write_whole(comm.c_str(), "x", 1, 0, &err));
    // Just a nonzero code is asked for.
    EXPECT_NE(err, 0);
    EXPECT_EQ(slurp(comm), before);
    // Root passes over permission bits, so the read-only folder would not stop it.
    if (::geteuid() != 0) {  // and an ordinary read-only folder, for anyone but root
        put(path, "the old chart", 0644);
        // The chart itself stays writable at 0644; only its folder is closed. The write must
        // therefore fail with EACCES and not fall back to overwriting the file in place.
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        EXPECT_FALSE(plat::write_whole(path.c_str(), "x", 1, 0, &err));
        EXPECT_EQ(err, EACCES);
        ::chmod(dir.c_str(), 0755);
        EXPECT_EQ(slurp(path), "the old chart");
    }

    // Given up on purpose: the same.
    plat::OutFile out;
    // The old chart is still at this path on either route: the steps above all failed to replace
    // it.
    ASSERT_TRUE(plat::out_open(&out, path.c_str()));
    ASSERT_TRUE(plat::out_write(&out, "half", 4));
    // Ends the output without a commit: the four bytes already written must vanish with the
    // temporary file.
    plat::out_discard(&out);
    EXPECT_EQ(slurp(path), "the old chart");
    EXPECT_EQ(namesUnder(dir), std::set<std::string>{path});
}

}  // namespace
