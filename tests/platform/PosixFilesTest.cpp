// Reading whole files, and replacing a file's content so that it is never seen half-written.
#include "platform/Files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace qorl {
namespace {

namespace fs = std::filesystem;

// Reads with the standard library rather than readFile(), so the write tests do not depend on the
// reading code. A file that cannot be opened gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesTest : public testing::Test {
protected:
    FilesTest() {
        std::string pattern = (fs::temp_directory_path() / "qorl-files-XXXXXX").string();
        // mkdtemp() writes the chosen name over the X characters in place, so it needs a writable
        // string, and the path is taken from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~FilesTest() override {
        std::error_code ignored;
        // The overload with an error code does not throw, which matters in a destructor.
        fs::remove_all(folder, ignored);
    }

    // Everything in the folder, so that a stray temporary file shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed list. Subfolders are listed but not entered.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(FilesTest, ReadsEveryByte) {
    // The length is given because the text contains a zero byte, at which a plain string literal
    // would be cut to "a". The 0xFF byte and the newline show that nothing is decoded or
    // converted.
    const std::string bytes("a\0b\xFF\n", 5);
    std::ofstream(folder / "f", std::ios::binary) << bytes;
    EXPECT_EQ(readFile(folder / "f"), bytes);
}

TEST_F(FilesTest, ReadingSaysWhatWentWrong) {
    fs::create_directory(folder / "dir");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readFile(folder / "missing").error(), "could not read " + (folder / "missing").string() + ": No such file or directory");
    EXPECT_EQ(readFile(folder / "dir").error(), "could not read " + (folder / "dir").string() + ": Is a directory");
    // A pipe without a writer must not hang the reader.
    EXPECT_EQ(readFile(folder / "pipe").error(), "could not read " + (folder / "pipe").string() + ": it is not a regular file");
}

TEST_F(FilesTest, AFileOverTheLimitIsRefusedWithItsSize) {
    std::ofstream(folder / "f", std::ios::binary) << std::string(1001, 'x');
    // The limit is inclusive: 1001 bytes pass with a limit of 1001 and are refused with 1000.
    EXPECT_EQ(readFile(folder / "f", 1001), std::string(1001, 'x'));
    EXPECT_EQ(readFile(folder / "f", 1000).error(),
              "could not read " + (folder / "f").string() + ": it is 1001 bytes, more than the limit of 1000 bytes");
}

// The files of /proc measure 0 bytes and hold more: they stand in for a file that grows while it is read.
TEST_F(FilesTest, AFileThatGrowsPastTheLimitWhileReadIsRefused) {
    // With a measured size of 0, a check of the size before reading lets the file through even
    // with a limit of 16. The refusal below therefore has to come from counting bytes during the
    // read.
    ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
    EXPECT_EQ(readFile("/proc/self/status", 16).error(),
              "could not read /proc/self/status: it grew past the limit of 16 bytes while it was read");
    const auto whole = readFile("/proc/self/status");
    ASSERT_TRUE(whole) << whole.error();
    // Shows that the file really holds more than the 16 bytes that were refused above.
    EXPECT_GT(whole->size(), 16u);
}

TEST_F(FilesTest, WritesANewFileWithTheUsualPermissions) {
    // The umask belongs to the whole process. It is fixed so that the result is known, 0666
    // without 022 being 0644, and put back before the first assertion, which could leave the test
    // early.
    const mode_t umask = ::umask(022);
    const auto written = writeFileAtomically(folder / "new.json", "content", LinkAtPath::follow);
    ::umask(umask);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(contentOf(folder / "new.json"), "content");
    EXPECT_EQ(fs::status(folder / "new.json").permissions(), fs::perms(0644));
    EXPECT_EQ(entries(), std::vector<std::string>{"new.json"});
}

TEST_F(FilesTest, ReplacesAFileKeepingItsPermissions) {
    // The old content is longer than the new, so any of it left behind the new text would show.
    std::ofstream(folder / "f") << "old content that is longer";
    // 0600 differs from the 0644 that a new file gets under the common umask, so kept permissions
    // can be told from fresh ones.
    fs::permissions(folder / "f", fs::perms(0600));
    ASSERT_TRUE(writeFileAtomically(folder / "f", "new", LinkAtPath::follow));
    EXPECT_EQ(contentOf(folder / "f"), "new");
    EXPECT_EQ(fs::status(folder / "f").permissions(), fs::perms(0600));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(FilesTest, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    fs::create_directory(folder / "real");
    std::ofstream(folder / "real" / "f") << "old";
    // A relative target is resolved from the folder of the link, not from the working directory of
    // the test.
    fs::create_symlink("real/f", folder / "link");
    ASSERT_TRUE(writeFileAtomically(folder / "link", "new", LinkAtPath::follow));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(contentOf(folder / "real" / "f"), "new");

    // The link points to a file that does not exist yet. Following it means creating that file,
    // with the link left in place.
    fs::create_symlink(folder / "real" / "later", folder / "dangling");
    ASSERT_TRUE(writeFileAtomically(folder / "dangling", "created", LinkAtPath::follow));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
    EXPECT_EQ(contentOf(folder / "real" / "later"), "created");
}

// A file the program owns: a link planted at its path, to a file or to none yet, is replaced by the
// file, and what it points to is neither changed nor made.
TEST_F(FilesTest, AFileTheProgramOwnsReplacesALinkAtItsPathAndLeavesItsTargetAlone) {
    fs::create_directory(folder / "elsewhere");
    std::ofstream(folder / "elsewhere" / "victim") << "precious";
    // The target has 0600 while the replaced files must end up with 0644, so permissions taken
    // over from the target of the link would be noticed.
    fs::permissions(folder / "elsewhere" / "victim", fs::perms(0600));
    fs::create_symlink(folder / "elsewhere" / "victim", folder / "to-file");
    fs::create_symlink(folder / "elsewhere" / "not-yet", folder / "to-nothing");
    // A link to a link. When its turn comes, last in the loop, "to-file" has already been replaced
    // by a regular file.
    fs::create_symlink("to-file", folder / "to-link");

    const mode_t umask = ::umask(022);
    for (const char* name : {"to-file", "to-nothing", "to-link"}) {
        // The content is the file's own name, so each file can be told apart from the others and
        // from the target.
        const auto written = writeFileAtomically(folder / name, name, LinkAtPath::replace);
        ASSERT_TRUE(written) << written.error();
        EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
        EXPECT_EQ(contentOf(folder / name), name);
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms(0644)) << name;
    }
    ::umask(umask);
    EXPECT_EQ(contentOf(folder / "elsewhere" / "victim"), "precious");
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / "not-yet"));
    // Only the folder and the three names are left, so no temporary file stayed behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"elsewhere", "to-file", "to-link", "to-nothing"}));
}

TEST_F(FilesTest, AWriteIntoAMissingFolderFailsWithTheReason) {
    const auto written = writeFileAtomically(folder / "no" / "f", "x", LinkAtPath::replace);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "could not write " + (folder / "no" / "f").string() + ": No such file or directory");
}

// A full disk in the middle of the write: the old content stays whole and no temporary file is left.
TEST_F(FilesTest, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    const fs::path target = folder / "config.json";
    std::ofstream(target) << "old";
    // The limit and the ignored signal are set in a child process, because they hold for a whole
    // process and a lowered hard limit cannot in general be raised again. The parent keeps its own
    // settings for the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file size limit stands in for a full disk: writes beyond it fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
        // process. Of the 100000 bytes at most 4096 fit into a file, so the write fails partway.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto written = writeFileAtomically(target, std::string(100000, 'n'), LinkAtPath::follow);
        // The parent cannot see assertions made in the child, so the verdict travels as the exit
        // code. Leaving through _exit() also skips the fixture's destructor, which would delete
        // the folder that the parent still has to check.
        const bool expected = !written && written.error() == "could not write " + target.string() + ": File too large";
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace qorl
