// The autostart entry: written so that a desktop starts exactly this program, read back, removed.
#include "platform/linux/XdgAutostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qorl {
namespace {

std::string execLine(const std::string& entry) {
    std::istringstream in(entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
    return {};
}

struct ExecCase {
    const char* name;
    const char* program;
    const char* exec;
};

class AutostartExecTest : public ::testing::TestWithParam<ExecCase> {};

// The Exec value goes through two unescapings (string value, then command line), so every
// reserved character must come out as exactly the program's path.
TEST_P(AutostartExecTest, QuotesTheProgramPath) {
    EXPECT_EQ(execLine(XdgAutostart::entryText(GetParam().program)), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecTest,
    ::testing::Values(ExecCase{"plain", "/usr/bin/qorl", R"("/usr/bin/qorl")"},
                      ExecCase{"space", "/home/u/My Apps/qorl", R"("/home/u/My Apps/qorl")"},
                      ExecCase{"shellCharacters", "/o/$HOME/`x`/qorl", R"("/o/\\$HOME/\\`x\\`/qorl")"},
                      ExecCase{"quoteAndBackslash", R"(/o/a"b\c/qorl)", R"("/o/a\\"b\\\\c/qorl")"},
                      ExecCase{"percentIsNotAFieldCode", "/o/100%/qorl", R"("/o/100%%/qorl")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whoever starts Quoril at login sees the same entry as in the menu: every line of the installed file's main
// group in its order, the Exec replaced by the running program's path, and the switch for login added. A start at
// login shows no window and asks for no launch feedback, and the menu's actions are the menu's.
TEST(AutostartEntry, IsTheInstalledMenuEntryWithTheProgramsPathAndSwitchedOn) {
    std::ifstream in(QORL_INSTALLED_DESKTOP_ENTRY);
    ASSERT_TRUE(in) << "cannot read " << QORL_INSTALLED_DESKTOP_ENTRY;
    std::string expected;
    std::string line;
    while (std::getline(in, line) && !line.starts_with("[Desktop Action")) {
        if (line.empty() || line.front() == '#' || line.starts_with("Actions=")) continue;
        if (line.starts_with("Exec=")) line = R"(Exec="/opt/q r/qorl")";
        if (line.starts_with("StartupNotify=")) line = "StartupNotify=false";
        expected += line + "\n";
    }
    expected += "X-GNOME-Autostart-enabled=true\n";
    EXPECT_EQ(XdgAutostart::entryText("/opt/q r/qorl"), expected);
}

class AutostartFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qorl-autostart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        entry_ = root_ / "config/autostart/qorl.desktop";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void writeEntry(const std::string& text) {
        std::filesystem::create_directories(entry_.parent_path());
        std::ofstream(entry_) << text;
    }

    std::filesystem::path root_;
    std::filesystem::path entry_;
};

TEST_F(AutostartFileTest, EnableCreatesTheFolderAndEntryAndDisableRemovesIt) {
    XdgAutostart autostart(entry_, "/usr/bin/qorl");
    EXPECT_FALSE(autostart.isEnabled());

    ASSERT_EQ(autostart.enable(), std::nullopt);
    EXPECT_TRUE(autostart.isEnabled());
    std::ifstream in(entry_);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, XdgAutostart::entryText("/usr/bin/qorl"));
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

    ASSERT_EQ(autostart.disable(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry_));
    EXPECT_EQ(autostart.disable(), std::nullopt) << "removing an absent entry is not a failure";
}

TEST_F(AutostartFileTest, AnEntrySwitchedOffByTheDesktopIsNotEnabledAndEnablingRewritesIt) {
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        writeEntry(std::string("[Desktop Entry]\nExec=qorl\n") + off + "\n");
        XdgAutostart autostart(entry_, "/usr/bin/qorl");
        EXPECT_FALSE(autostart.isEnabled()) << off;
        ASSERT_EQ(autostart.enable(), std::nullopt);
        EXPECT_TRUE(autostart.isEnabled()) << off;
    }
}

// People who switched launch at login on keep it through an upgrade that changes the entry's text.
TEST_F(AutostartFileTest, AnEntryWrittenByAnEarlierVersionIsStillEnabled) {
    writeEntry("[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quoril\n"
               "Comment=Move and resize the focused window from the keyboard\n"
               "Exec=\"/usr/bin/qorl\"\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n");
    XdgAutostart autostart(entry_, "/usr/bin/qorl");
    EXPECT_TRUE(autostart.isEnabled());
    ASSERT_EQ(autostart.disable(), std::nullopt);
    EXPECT_FALSE(autostart.isEnabled());
}

// A link planted at the entry's path: enabling puts the entry in its place and leaves what it points to alone.
TEST_F(AutostartFileTest, EnablingReplacesALinkAtTheEntryAndLeavesItsTargetAlone) {
    const auto victim = root_ / "victim";
    std::ofstream(victim) << "precious";
    std::filesystem::create_directories(entry_.parent_path());
    std::filesystem::create_symlink(victim, entry_);

    XdgAutostart autostart(entry_, "/usr/bin/qorl");
    ASSERT_EQ(autostart.enable(), std::nullopt);
    EXPECT_FALSE(std::filesystem::is_symlink(entry_));
    EXPECT_TRUE(autostart.isEnabled());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(AutostartFileTest, FailureIsDescribedWithThePath) {
    // A file where the folder should be fails for every user, root included.
    std::ofstream(root_ / "config") << "not a folder";
    XdgAutostart autostart(entry_, "/usr/bin/qorl");
    const auto error = autostart.enable();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find((root_ / "config/autostart").string()), std::string::npos) << *error;
    EXPECT_FALSE(autostart.isEnabled());
}

}  // namespace
}  // namespace qorl
