// Apps started from desktop entries in a data folder of the test's own, as GIO finds them, and the signals
// they start with.
#include "platform/linux/GioAppLauncher.hpp"
#include "platform/linux/TerminationSignals.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        // Copies its own status, signals held back and ignored included; a shell would clear what it holds back.
        entry("org.example.Signals", "/bin/cp /proc/self/status " + marker("signals").string());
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
    static std::string text(const fs::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool appeared(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    static bool ran(const std::string& name) {
        if (!appeared(marker(name))) return false;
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

// The program holds its ending signals back in every thread to read them from a signalfd; an app it starts
// must not inherit that, nor a signal the program ignores, or SIGTERM and Ctrl+C could not end it.
TEST_F(GioAppLauncherTest, AStartedAppHoldsBackAndIgnoresNoSignal) {
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    struct sigaction ignore {}, quitBefore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGQUIT, &ignore, &quitBefore);
    holdTerminationSignals();

    const std::optional<std::string> failure = launcher.launch("org.example.Signals");
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGQUIT, &quitBefore, nullptr);
    ASSERT_EQ(failure, std::nullopt);
    ASSERT_TRUE(appeared(marker("signals")));
    std::string status;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((status = text(marker("signals"))).find("nonvoluntary_ctxt_switches:") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the status was not copied whole";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(status.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nSigIgn:\t0000000000000000\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace qorl
