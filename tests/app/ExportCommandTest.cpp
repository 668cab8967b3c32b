// `qorl export labwc` as a user runs it: the built program with a config file in a home of the test's own, no
// display and no session bus.
#include "config/ConfigParser.hpp"
#include "config/LabwcExport.hpp"
#include "platform/XkbKeyNames.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qorl {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportCommandTest : public testing::Test {
protected:
    void SetUp() override {
        std::array<char, 32> name{"/tmp/qorl-export-XXXXXX"};
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        home_ = name.data();
    }
    void TearDown() override { fs::remove_all(home_); }

    void writeConfig(const std::string& text) {
        fs::create_directories(home_ / ".config/qorl");
        std::ofstream(home_ / ".config/qorl/config.json") << text;
    }

    // The program with only HOME set (and no display or bus to reach), its output and status.
    Outcome run(const std::string& words) {
        const fs::path err = home_ / "err";
        const std::string command = "env -i HOME='" + home_.string() + "' " QORL_PROGRAM " " + words + " 2>'" +
                                    err.string() + "'";
        Outcome outcome;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return outcome;
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) outcome.out.append(buffer.data(), n);
        const int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        outcome.err.assign(std::istreambuf_iterator<char>(in), {});
        return outcome;
    }

    fs::path home_;
};

TEST_F(ExportCommandTest, PrintsTheFilesRcXmlAndWritesNothing) {
    const std::string file = R"({"gaps": 6,
        "shortcuts": [{"keys": "ctrl+alt+left", "action": {"type": "half", "side": "left"}},
                      {"keys": "ctrl+alt+t", "action": {"type": "third", "position": "first"}}],
        "apps": [{"app": "a<b", "action": {"type": "quarter", "corner": "topLeft"}}]})";
    writeConfig(file);
    const Outcome outcome = run("export labwc");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const auto config = ConfigParser::parse(file);
    ASSERT_TRUE(config);
    EXPECT_EQ(outcome.out, LabwcExport::rcXml(*config, xkbKeyName));
    EXPECT_NE(outcome.out.find(R"(<keybind key="C-A-Left">)"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(R"(<windowRule identifier="a&lt;b" type="normal">)"), std::string::npos) << outcome.out;
    EXPECT_FALSE(fs::exists(home_ / ".config/labwc"));
}

TEST_F(ExportCommandTest, MistakesAreOneLineWithTheirStatus) {
    struct Case {
        std::string words;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"export", 2, "qorl: 'export' takes the format as one word: labwc. See `qorl --help`.\n"},
        {"export sway", 2, "qorl: 'sway' is not a format qorl exports; the one there is: labwc. See `qorl --help`.\n"},
        {"export labwc more", 2, "qorl: 'export' takes the format as one word: labwc. See `qorl --help`.\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.words);
        EXPECT_EQ(outcome.status, c.status) << c.words;
        EXPECT_EQ(outcome.err, c.line) << c.words;
        EXPECT_EQ(outcome.out, "") << c.words;
    }
    // No file: the failure names it, and nothing is created.
    const Outcome missing = run("export labwc");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find((home_ / ".config/qorl/config.json").string()), std::string::npos) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_FALSE(fs::exists(home_ / ".config/qorl/config.json"));
}

}  // namespace
}  // namespace qorl
