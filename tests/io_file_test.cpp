// Binary file output and the directory services: creation, full writes, errors reported, not lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "win16.h"

namespace {

// Gives the test a new folder under /tmp and removes it with all it holds afterwards, so one test
// cannot meet another's files. The tests call the file functions on paths inside it and judge the
// outcome from outside, through contents(), stat and std::filesystem, so a call that merely claims
// success is caught.
class IoFile : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array, not a pointer to a literal.
        char tmpl[] = "/tmp/zv_fileio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A file that cannot be opened reads as empty too, so an empty result does not prove that the
    // file exists.
    std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(IoFile, CreateWriteCloseAndTruncate) {
    std::string p = dir + "/out.bmp";
    HFILE f = _lcreat(p.c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    std::string big(300000, 'x');  // more than one write may take
    EXPECT_EQ(_lwrite(f, "BM", 2), 2u);
    // 300000 does not fit in 16 bits: a count cut to 16 bits would come back as 37856 and fail
    // here.
    EXPECT_EQ(_lwrite(f, big.data(), static_cast<UINT>(big.size())), big.size());
    // Zero bytes is a valid request: its result is a count of 0, not the error value.
    EXPECT_EQ(_lwrite(f, "", 0), 0u);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(contents(p), "BM" + big);

    f = _lcreat(p.c_str(), 0);  // an existing file is replaced
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lclose(f), 0);
    // Creating alone drops the 300002 old bytes; no write is needed. The stat below shows that the
    // file is still there.
    EXPECT_EQ(contents(p), "");

    // The mask can be read only by setting it, so it is set to 0 and put back at once. A file made
    // between the two calls would get the wrong mode.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // With a mask of 022, for example, the mode must be 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // Deleting the metafile handle leaves the file on disk, which is why stat can still find it.
    ASSERT_TRUE(DeleteMetaFile(CloseMetaFile(CreateMetaFile((dir + "/c.met").c_str()))));
    ASSERT_EQ(stat((dir + "/c.met").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(IoFile, ErrorsAreReported) {
    EXPECT_EQ(_lcreat((dir + "/no/such/dir.bmp").c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(dir.c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(nullptr, 0), HFILE_ERROR);
    // This device opens normally but refuses data as a full disk does, which separates a good open
    // from a failed write.
    HFILE full = _lcreat("/dev/full", 0);
    ASSERT_NE(full, HFILE_ERROR);
    // The count is unsigned, so a caller has to compare with the error value cast to UINT; a test
    // for a negative result would never be true.
    EXPECT_EQ(_lwrite(full, "BM", 2), static_cast<UINT>(HFILE_ERROR));
    _lclose(full);
    EXPECT_EQ(_lwrite(-1, "BM", 2), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(-1), HFILE_ERROR);
    HFILE f = _lcreat((dir + "/x").c_str(), 0);
    // A null buffer with a length is refused without spoiling the handle: the close after it still
    // succeeds.
    EXPECT_EQ(_lwrite(f, nullptr, 4), static_cast<UINT>(HFILE_ERROR));
    // Open nothing between these two closes: a new file could be given the same handle, and the
    // second close would then succeed.
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);  // already closed
}

TEST_F(IoFile, CurrentDirectoryAndUnlink) {
    char buf[PATH_MAX];
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char* cwd = _getcwd(buf, sizeof buf);
    ASSERT_EQ(cwd, buf);
    // The system reports the folder with links resolved, so the expected path is made canonical
    // first, in case /tmp is itself a link.
    EXPECT_EQ(std::filesystem::canonical(dir).string(), std::string(buf));
    char tiny[4];
    EXPECT_EQ(_getcwd(tiny, sizeof tiny), nullptr);
    // A size of 0 is an error with the caller's buffer, but with a null buffer, as below, it asks
    // for an allocated one.
    EXPECT_EQ(_getcwd(buf, 0), nullptr);
    // The caller owns this result and must release it with free.
    char* owned = _getcwd(nullptr, 0);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, buf);
    std::free(owned);

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is unlinked.
    std::ofstream(dir + "/gone.met") << "x";
    EXPECT_EQ(_unlink((dir + "/gone.met").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/gone.met"));
    EXPECT_EQ(_unlink((dir + "/gone.met").c_str()), -1);
    EXPECT_EQ(_unlink(nullptr), -1);
    // The working directory belongs to the whole process; leave the folder before TearDown deletes
    // it, or later relative paths would have no base.
    ASSERT_EQ(chdir("/"), 0);
}

// The file a running program keeps for itself: the preferred one when its folder is free and
// writable, else a private one of its own; releasing removes only that.
class ClaimedFile : public testing::Test {
protected:
    // runtime lies inside dir and stands in for XDG_RUNTIME_DIR, so private files land where a
    // test can list them.
    std::string dir, runtime;
    std::string savedRuntime;
    // Tells an unset variable from one set to nothing, so that TearDown can restore either.
    bool hadRuntime = false;
    pid_t holder = -1;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_claim_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        runtime = dir + "/runtime";
        std::filesystem::create_directories(dir + "/study");
        std::filesystem::create_directories(runtime);
        const char* r = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = r != nullptr;
        // Copied because the setenv below may invalidate the pointer that getenv returned.
        if (r) savedRuntime = r;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        // Runs even after a failed test, so a paused child is not left behind holding its claim.
        stopHolder(SIGKILL);
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }
    // Another process that claims the folder's file and holds it until it is stopped.
    void startHolder(const std::string& preferred) {
        // The child sends one byte once it has tried its claim. Without that wait the parent could
        // claim first and take the folder itself.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            char got[PATH_MAX];
            // A private file is not enough here: the child must get exactly the preferred path, or
            // the folder is not held.
            bool ok = _claimfile(preferred.c_str(), got, sizeof got) && preferred == got;
            char c = ok ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            // Keeps the claim alive. Returning would let the child run the rest of the test as a
            // second copy.
            for (;;) pause();
        }
        // With the parent's write end closed, a child that dies before reporting makes the read
        // end with 0 bytes instead of waiting for ever.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        ASSERT_EQ(c, 'y') << "the holder did not get the folder's file";
    }
    void stopHolder(int signal) {
        // The guard matters: kill with a pid of 0 or -1 would signal a group of processes or
        // nearly every process.
        if (holder <= 0) return;
        kill(holder, signal);
        // Waits until the child is really gone, and its locks with it, so the next claim does not
        // race with its exit.
        waitpid(holder, nullptr, 0);
        holder = -1;
    }
    std::string claim(const std::string& preferred) {
        char got[PATH_MAX];
        return _claimfile(preferred.c_str(), got, sizeof got) ? std::string(got) : std::string("<none>");
    }
    std::vector<std::string> inRuntime() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(runtime)) out.push_back(e.path().string());
        return out;
    }
    // Checks the path and the file: a name that begins "zavrik-" in the given folder and ends
    // ".met", and a regular file of mode 0600 owned by this user. lstat is used so that a link
    // does not pass for the file it names.
    static bool isPrivate(const std::string& path, const std::string& in) {
        struct stat st;
        return path.rfind(in + "/zavrik-", 0) == 0 && path.size() > 4 &&
               path.compare(path.size() - 4, 4, ".met") == 0 && lstat(path.c_str(), &st) == 0 &&
               S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600 && st.st_uid == geteuid();
    }
};

TEST_F(ClaimedFile, AFreeWritableFolderGivesItsOwnFile) {
    const std::string preferred = dir + "/study/zavrik.met";
    std::ofstream(preferred) << "a chart a crashed run left";  // taken over, as a stale chart is
    EXPECT_EQ(claim(preferred), preferred);
    EXPECT_TRUE(inRuntime().empty());
    _releasefile((dir + "/study/other.met").c_str());  // not ours: nothing happens
    EXPECT_TRUE(std::filesystem::exists(preferred));
    _releasefile(preferred.c_str());
    EXPECT_FALSE(std::filesystem::exists(preferred));
    _releasefile(preferred.c_str());  // twice: nothing to do
}

TEST_F(ClaimedFile, AFolderHeldOrUnwritableGivesAPrivateFile) {
    const std::string preferred = dir + "/study/zavrik.met";
    std::filesystem::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/elsewhere/target") << "not to be touched";
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string preferred;
    };
    const std::vector<Case> cases = {
        {"another process holds the folder", [&] { startHolder(preferred); }, preferred},
        // Even root cannot make a file there.
        {"a folder that cannot be written", [] {}, "/proc/zavrik.met"},
        {"the name is a link", [&] { std::filesystem::create_symlink(dir + "/elsewhere/target", preferred); },
         preferred},
        {"the name is a folder", [&] { std::filesystem::create_directory(preferred); }, preferred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the turn before left at this path, be it a file, a link or a folder. A link
        // is removed itself, not the file it points to.
        std::filesystem::remove_all(preferred);
        c.setup();
        std::string got = claim(c.preferred);
        EXPECT_TRUE(isPrivate(got, runtime)) << got;
        EXPECT_EQ(inRuntime(), std::vector<std::string>{got});
        _releasefile(c.preferred.c_str());  // not this process's file
        EXPECT_TRUE(std::filesystem::exists(got));
        _releasefile(got.c_str());
        EXPECT_TRUE(inRuntime().empty()) << "the private file was not removed";
        // Does nothing when no holder runs. It must come before the next case, which would
        // otherwise meet a held folder and not its own obstacle.
        stopHolder(SIGTERM);
    }
    std::ifstream in(dir + "/elsewhere/target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not to be touched");

    // Each claim makes a new name: one left by another run is never taken.
    std::filesystem::remove_all(preferred);
    startHolder(preferred);
    std::string first = claim(preferred);
    std::string second = claim(preferred);  // gives up the first
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(isPrivate(second, runtime)) << second;
    _releasefile(second.c_str());
}

TEST_F(ClaimedFile, WithoutARuntimeDirectoryThePrivateFileIsATemporaryOne) {
    const std::string preferred = dir + "/study/zavrik.met";
    startHolder(preferred);
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile. Each value is unusable in its own way: unset, empty, relative or missing.
    for (const char* runtimeDir : {static_cast<const char*>(nullptr), "", "relative/dir", "/no/such/dir"}) {
        SCOPED_TRACE(runtimeDir ? runtimeDir : "unset");
        if (runtimeDir)
            setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // The fallback is pointed at the same folder, so isPrivate can check it as in the other
        // tests.
        setenv("TMPDIR", runtime.c_str(), 1);
        std::string got = claim(preferred);
        unsetenv("TMPDIR");
        EXPECT_TRUE(isPrivate(got, runtime)) << got;
        _releasefile(got.c_str());
    }
}

// A holder that crashes (kill -9) takes its lock with it: the next claim gets the folder's file.
TEST_F(ClaimedFile, ACrashedHolderLeavesTheFolderFree) {
    const std::string preferred = dir + "/study/zavrik.met";
    startHolder(preferred);
    std::string got = claim(preferred);
    EXPECT_TRUE(isPrivate(got, runtime)) << got;
    // SIGKILL cannot be caught, so the holder gets no chance to clean up after itself.
    stopHolder(SIGKILL);
    EXPECT_EQ(claim(preferred), preferred);  // gives up the private file
    EXPECT_FALSE(std::filesystem::exists(got));
    _releasefile(preferred.c_str());
}

}  // namespace
