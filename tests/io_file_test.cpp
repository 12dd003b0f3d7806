// Binary file output and the directory services: creation, full writes, errors reported, not lost.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "win16.h"

namespace {

class IoFile : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_fileio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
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
    EXPECT_EQ(_lwrite(f, big.data(), static_cast<UINT>(big.size())), big.size());
    EXPECT_EQ(_lwrite(f, "", 0), 0u);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(contents(p), "BM" + big);

    f = _lcreat(p.c_str(), 0);  // an existing file is replaced
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(contents(p), "");

    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
    ASSERT_TRUE(DeleteMetaFile(CloseMetaFile(CreateMetaFile((dir + "/c.met").c_str()))));
    ASSERT_EQ(stat((dir + "/c.met").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST_F(IoFile, ErrorsAreReported) {
    EXPECT_EQ(_lcreat((dir + "/no/such/dir.bmp").c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(dir.c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(nullptr, 0), HFILE_ERROR);
    HFILE full = _lcreat("/dev/full", 0);
    ASSERT_NE(full, HFILE_ERROR);
    EXPECT_EQ(_lwrite(full, "BM", 2), static_cast<UINT>(HFILE_ERROR));
    _lclose(full);
    EXPECT_EQ(_lwrite(-1, "BM", 2), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(-1), HFILE_ERROR);
    HFILE f = _lcreat((dir + "/x").c_str(), 0);
    EXPECT_EQ(_lwrite(f, nullptr, 4), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);  // already closed
}

TEST_F(IoFile, CurrentDirectoryAndUnlink) {
    char buf[PATH_MAX];
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char* cwd = _getcwd(buf, sizeof buf);
    ASSERT_EQ(cwd, buf);
    EXPECT_EQ(std::filesystem::canonical(dir).string(), std::string(buf));
    char tiny[4];
    EXPECT_EQ(_getcwd(tiny, sizeof tiny), nullptr);
    EXPECT_EQ(_getcwd(buf, 0), nullptr);
    char* owned = _getcwd(nullptr, 0);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, buf);
    std::free(owned);

    std::ofstream(dir + "/gone.met") << "x";
    EXPECT_EQ(_unlink((dir + "/gone.met").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/gone.met"));
    EXPECT_EQ(_unlink((dir + "/gone.met").c_str()), -1);
    EXPECT_EQ(_unlink(nullptr), -1);
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
