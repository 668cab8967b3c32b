// Which folders only this user can write to, and the folder made for a run when the runtime folder is not one.
#include "platform/PrivateFolders.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorl {
namespace {

namespace fs = std::filesystem;

class PrivateFoldersTest : public testing::Test {
protected:
    PrivateFoldersTest() {
        std::string pattern = (fs::temp_directory_path() / "qorl-private-XXXXXX").string();
        // mkdtemp() creates the folder with mode 0700, and each case puts its own entry inside it.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~PrivateFoldersTest() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

// The tests run as root, which may hand a folder to nobody: that stands in for another user's folder.
TEST_F(PrivateFoldersTest, OnlyARealFolderOfOursThatNobodyElseMayWriteToIsPrivate) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool isPrivate;
    };
    // Returns a function that makes a folder with exactly this mode. The separate chmod is needed
    // because the umask trims the mode at creation: under 022, a requested 0777 would become 0755.
    const auto withMode = [](mode_t mode) {
        return [mode](const fs::path& p) {
            fs::create_directory(p);
            ::chmod(p.c_str(), mode);
        };
    };
    const std::vector<Case> cases{
        {"ours, 0700", withMode(0700), true},
        {"ours, 0755", withMode(0755), true},
        {"group may write", withMode(0770), false},
        {"anyone may write", withMode(0777), false},
        {"shared like /tmp", withMode(01777), false},
        {"another user's", [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0700);
             // The mode is 0700 as in the first case, so only the owner differs. Giving a folder
             // away needs root; without it this assertion fails.
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         }, false},
        {"a link to a private folder", [&](const fs::path& p) {
             // The target would pass the check on its own, so the answer can only be false because
             // the path itself is a link.
             fs::create_directory(folder / "real");
             ::chmod((folder / "real").c_str(), 0700);
             fs::create_symlink(folder / "real", p);
         }, false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
        {"nothing", [](const fs::path&) {}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a path of its own, case0, case1 and so on, and its maker decides what is
        // created there, if anything.
        const fs::path path = folder / ("case" + std::to_string(n++));
        c.make(path);
        EXPECT_EQ(isPrivateFolder(path), c.isPrivate) << c.what;
    }
}

TEST_F(PrivateFoldersTest, ARunsFolderIsPrivateNewEachTimeAndGoesWithItsContent) {
    auto made = RunFolder::make("qorl-test-");
    // Made while the first folder still exists, with the same prefix, so the two must get
    // different names.
    auto other = RunFolder::make("qorl-test-");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(other) << other.error();
    // Takes the ownership out of the result, so that the reset below really destroys the folder
    // object.
    std::unique_ptr<RunFolder> first = std::move(made).value();
    // A copy, since the path is looked at again after its owner is gone.
    const fs::path path = first->path();
    EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(path.filename().string().starts_with("qorl-test-"));
    EXPECT_NE(path, (*other)->path());
    EXPECT_TRUE(isPrivateFolder(path));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);

    // Puts a file inside, because a folder that is not empty goes away only if its content is
    // removed too.
    std::ofstream(path / "script.js") << "x";
    first.reset();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace qorl
