// Apps started from desktop entries in a data folder of the test's own, as GIO finds them.
#include "platform/linux/GioAppLauncher.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace qorl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GIO reads the data folders once per process: they are set before the first launch and kept.
class GioAppLauncherTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "qorl-apps-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        fs::create_directories(folder_ / "applications");
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        setenv("XDG_DATA_DIRS", (folder_ / "none").c_str(), 1);
        // Each entry touches a file named as the entry, so that the test sees which one ran.
        for (const char* name : {"org.example.Mail", "firefox-esr"}) entry(name, "/bin/touch " + marker(name).string());
        entry("org.example.Broken", "/nonexistent/program");
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static void entry(const std::string& name, const std::string& exec) {
        std::ofstream(folder_ / "applications" / (name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    }
    static fs::path marker(const std::string& name) { return folder_ / (name + ".ran"); }
    static bool ran(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(marker(name))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        fs::remove(marker(name));
        return true;
    }

    GioAppLauncher launcher;
    static inline fs::path folder_;
};

TEST_F(GioAppLauncherTest, StartsTheEntryNamedByTheIdAsWrittenWithOrWithoutItsSuffixOrLowercased) {
    struct Case {
        const char* id;
        const char* entry;
    };
    for (const Case& c : {Case{"org.example.Mail", "org.example.Mail"}, Case{"org.example.Mail.desktop", "org.example.Mail"},
                          Case{"Firefox-esr", "firefox-esr"}, Case{"firefox-esr", "firefox-esr"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(launcher.launch(c.id), std::nullopt);
        EXPECT_TRUE(ran(c.entry));
    }
}

TEST_F(GioAppLauncherTest, AnIdWithNoEntrySaysSo) {
    EXPECT_EQ(launcher.launch("org.example.Chat"),
              "no desktop entry 'org.example.Chat.desktop' is in the applications folders; write the app id as its "
              "desktop entry is named, or start the app yourself");
    // Only a name is looked up, never a path.
    EXPECT_NE(launcher.launch("../applications/org.example.Mail"), std::nullopt);
    // GIO leaves out an entry whose program is missing.
    EXPECT_NE(launcher.launch("org.example.Broken"), std::nullopt);
}

}  // namespace
}  // namespace qorl
