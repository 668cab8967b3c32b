// The GNOME backend's parts without GNOME Shell: accelerator names, the reading of the extension's reports,
// and the extension's files for each kind of Shell.
#include "platform/gnome/GnomeContext.hpp"
#include "platform/gnome/GnomeExtensionFiles.hpp"
#include "platform/gnome/GnomeKeys.hpp"

#include "keys/HotKeyStringParser.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qorl {

// It stands outside the unnamed namespace below so that GoogleTest's printer can find it through
// its Frame argument; a failed comparison then shows (10, 20, 300, 200) instead of the object's
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
}

namespace gnome {
namespace {

// The shortcut is what HotKeyStringParser is given, and gnome the whole accelerator expected for
// it, compared character by character.
struct AcceleratorCase {
    const char* shortcut;
    const char* gnome;
};

class GnomeAccelerators : public ::testing::TestWithParam<AcceleratorCase> {};

// Two steps in a row: the parser turns the text into a hot key, and gnomeAccelerator turns that
// into GNOME's name. Both results are asserted before they are dereferenced, so a shortcut that
// does not parse ends the test there instead of reading an empty result.
TEST_P(GnomeAccelerators, NameModifiersInAngleBracketsAndKeysByTheirXkbNames) {
    const auto parsed = HotKeyStringParser::parse(GetParam().shortcut);
    ASSERT_TRUE(parsed);
    const auto accelerator = gnomeAccelerator(*parsed);
    ASSERT_TRUE(accelerator) << accelerator.error();
    EXPECT_EQ(*accelerator, GetParam().gnome);
}

// The modifiers come out in the order Super, Control, Alt, Shift however they were typed:
// shift+alt+ctrl+cmd+up gives <Super><Control><Alt><Shift>Up. Letters and digits stand for
// themselves, while other characters need their key name: the full stop becomes period, and the
// UTF-8 bytes c3 a9 (é) become eacute.
INSTANTIATE_TEST_SUITE_P(Shortcuts, GnomeAccelerators,
                         ::testing::Values(AcceleratorCase{"ctrl+cmd+left", "<Super><Control>Left"},
                                           AcceleratorCase{"shift+alt+ctrl+cmd+up", "<Super><Control><Alt><Shift>Up"},
                                           AcceleratorCase{"cmd+.", "<Super>period"},
                                           AcceleratorCase{"cmd+u", "<Super>u"}, AcceleratorCase{"alt+,", "<Alt>comma"},
                                           AcceleratorCase{"ctrl+cmd+\xc3\xa9", "<Super><Control>eacute"},
                                           AcceleratorCase{"ctrl+alt+1", "<Control><Alt>1"}));

// The report puts the primary monitor second on purpose, so keeping the order of the report would
// fail. The monitor at x 1280 must become screens[0] and the one at x 0 screens[1]. The visible
// frame is the work area and not the monitor's frame: with 32 rows taken at the top, 800 becomes
// 768 and 768 becomes 736. A minimum of null is accepted.
TEST(GnomeContextReading, ReadsTheWindowAndEveryMonitorWithThePrimaryFirst) {
    const auto context = readContext(R"({"window":{"id":"42","frame":{"x":10,"y":20,"width":300,"height":200},
        "minimum":null,"fullScreen":true,"maximized":false,"type":"normal"},
        "monitors":[{"frame":{"x":0,"y":0,"width":1280,"height":800},"workArea":{"x":0,"y":32,"width":1280,"height":768},"primary":false},
                    {"frame":{"x":1280,"y":0,"width":1024,"height":768},"workArea":{"x":1280,"y":32,"width":1024,"height":736},"primary":true}]})");
    ASSERT_TRUE(context) << context.error();
    ASSERT_TRUE(context->window);
    EXPECT_EQ(context->window->id, "42");
    EXPECT_EQ(context->window->frame, (Frame{10, 20, 300, 200}));
    EXPECT_TRUE(context->window->fullScreen);
    EXPECT_FALSE(context->window->maximized);
    // The count is asserted, not just expected, because the lines below index both screens.
    ASSERT_EQ(context->screens.size(), 2u);
    EXPECT_EQ(context->screens[0].frame, (Frame{1280, 0, 1024, 768}));
    EXPECT_EQ(context->screens[0].visibleFrame, (Frame{1280, 32, 1024, 736}));
    EXPECT_EQ(context->screens[1].visibleFrame, (Frame{0, 32, 1280, 768}));
}

// A window of a type that is not to be placed is no error: the reading succeeds and just leaves
// the window empty, and an unknown type is treated the same way. These reports also show that
// minimum, fullScreen and maximized may be left out and that the list of monitors may be empty.
TEST(GnomeContextReading, OnlyAnApplicationsOwnWindowIsOneToPlace) {
    for (const char* type : {"normal", "dialog", "modal_dialog", "utility"}) {
        const auto context = readContext(std::string(R"({"window":{"id":"1","frame":{"x":0,"y":0,"width":1,"height":1},"type":")") +
                                         type + R"("},"monitors":[]})");
        ASSERT_TRUE(context) << context.error();
        EXPECT_TRUE(context->window) << type;
    }
    for (const char* type : {"desktop", "dock", "popup_menu", "notification", "override_other", "unknown"}) {
        const auto context = readContext(std::string(R"({"window":{"id":"1","frame":{"x":0,"y":0,"width":1,"height":1},"type":")") +
                                         type + R"("},"monitors":[]})");
        ASSERT_TRUE(context) << context.error();
        EXPECT_FALSE(context->window) << type;
    }
}

// The name becomes the end of the test's name, so it must be unique in the list and made of
// letters and digits; json is the report handed to readContext.
struct BadReport {
    const char* name;
    const char* json;
};

class GnomeBadReport : public ::testing::TestWithParam<BadReport> {};

// The assertion comes before error() is looked at, because there is an error to read only when the
// reading failed.
TEST_P(GnomeBadReport, IsASentenceNeverACrash) {
    const auto context = readContext(GetParam().json);
    ASSERT_FALSE(context);
    EXPECT_FALSE(context.error().empty());
}

// The cases go from the outside in: text that is not JSON, the wrong kind of root, missing or
// mistyped members, a size below zero. A missing list of monitors is refused although an empty one
// is accepted above. In twoPrimaries both monitors are well formed by themselves; it is the pair
// that is refused, since the rule that the primary comes first has no single answer for it.
INSTANTIATE_TEST_SUITE_P(
    Reports, GnomeBadReport,
    ::testing::Values(BadReport{"notJson", "{"}, BadReport{"notAnObject", "[]"}, BadReport{"noMonitors", R"({"window":null})"},
                      BadReport{"windowWithoutId", R"({"window":{"frame":{"x":0,"y":0,"width":1,"height":1}},"monitors":[]})"},
                      BadReport{"frameOfText", R"({"window":{"id":"w","frame":{"x":"0","y":0,"width":1,"height":1}},"monitors":[]})"},
                      BadReport{"negativeSize", R"({"window":{"id":"w","frame":{"x":0,"y":0,"width":-1,"height":1}},"monitors":[]})"},
                      BadReport{"monitorWithoutWorkArea", R"({"window":null,"monitors":[{"frame":{"x":0,"y":0,"width":1,"height":1}}]})"},
                      BadReport{"monitorNotObject", R"({"window":null,"monitors":[3]})"},
                      BadReport{"twoPrimaries", R"({"window":null,"monitors":[
                          {"frame":{"x":0,"y":0,"width":1,"height":1},"workArea":{"x":0,"y":0,"width":1,"height":1},"primary":true},
                          {"frame":{"x":1,"y":0,"width":1,"height":1},"workArea":{"x":1,"y":0,"width":1,"height":1},"primary":true}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two texts tell the kinds of script apart: a Shell's own wrapper must be found in
// extension.js and the other kind's must not. The versions are searched for literally in
// metadata.json, so the spaces after the commas count too.
struct KindCase {
    int shellMajor;
    const char* mustHave;
    const char* mustNotHave;
    const char* versions;
};

class GnomeExtensionKinds : public ::testing::TestWithParam<KindCase> {};

// The files are checked by searching their text, not by running them. The tray's path holds both
// kinds of quotes to test how it is written into a double-quoted JavaScript string: the double
// quotes need a backslash, the apostrophe stays as it is.
TEST_P(GnomeExtensionKinds, EachShellGetsTheWrapperItLoadsAroundTheSameBodyTrustingTheGivenTray) {
    const auto files = extensionFiles(GetParam().shellMajor, R"(/opt/it's "here"/qorl-tray)");
    // The order is part of the contract: the script is at 0 and the metadata at 1, and the
    // installation tests below rely on it when they take element 0 as the script.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "extension.js");
    EXPECT_EQ(files[1].name, "metadata.json");
    const std::string& script = files[0].text;
    EXPECT_NE(script.find("class QuorilService"), std::string::npos);
    EXPECT_NE(script.find("function quorilMoveResize"), std::string::npos);
    EXPECT_NE(script.find(GetParam().mustHave), std::string::npos);
    EXPECT_EQ(script.find(GetParam().mustNotHave), std::string::npos);
    // ${id} is a JavaScript placeholder that has to reach the script unexpanded. Build tools and
    // shells write their variables the same way, so a step that expanded it would leave a message
    // without the id.
    EXPECT_NE(script.find("No window has the id ${id}"), std::string::npos) << "the build changed the script's text";
    EXPECT_NE(script.find(R"(const QUORIL_TRAY = "/opt/it's \"here\"/qorl-tray";)"), std::string::npos);
    // The tests' entry points are in the tests' own extension only.
    for (const char* test : {"GnomeTest", "QORL_GNOME_TEST", "create_virtual_device", "notify_keyval"}) {
        EXPECT_EQ(script.find(test), std::string::npos) << test;
    }
    const std::string& metadata = files[1].text;
    EXPECT_NE(metadata.find(R"("uuid": "qorl@quoril.org")"), std::string::npos);
    EXPECT_NE(metadata.find(GetParam().versions), std::string::npos) << metadata;
}

// From 45 on, every major version up to the newest the extension is known to work with, and none after it.
INSTANTIATE_TEST_SUITE_P(Shells, GnomeExtensionKinds,
                         ::testing::Values(KindCase{43, "function init()", "export default", R"(["43", "44"])"},
                                           KindCase{44, "function init()", "export default", R"(["43", "44"])"},
                                           KindCase{45, "export default class", "function init()",
                                                    R"(["45", "46", "47", "48", "49", "50", "51"])"},
                                           KindCase{51, "export default class", "function init()",
                                                    R"(["45", "46", "47", "48", "49", "50", "51"])"}));

// Whatever follows the major number is ignored, be it a minor number, a word such as beta or
// nothing. A text that does not begin with a number gives no value rather than 0, so it cannot be
// taken for a very old Shell.
TEST(GnomeShellVersion, IsTheMajorNumberOfTheShellsText) {
    EXPECT_EQ(shellMajor("43.9"), 43);
    EXPECT_EQ(shellMajor("46.beta"), 46);
    EXPECT_EQ(shellMajor("45"), 45);
    EXPECT_FALSE(shellMajor(""));
    EXPECT_FALSE(shellMajor("GNOME"));
}

// Trying again and again (while the Shell does not know the extension) must leave the files alone, and a
// file that changed is put back.
TEST(GnomeExtensionInstall, WritesTheFilesOnlyWhenTheirContentDiffers) {
    // The process id in the name keeps two runs of the tests at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("qorl-gnome-install-" + std::to_string(::getpid()));
    const std::filesystem::path script = folder / "extensions/qorl@quoril.org/extension.js";
    // Reads the file anew at each call, so it can be compared before and after an installation. A
    // file that cannot be opened gives an empty text, which then fails the comparison.
    const auto content = [&] {
        std::stringstream text;
        text << std::ifstream(script).rdbuf();
        return text.str();
    };
    ASSERT_TRUE(installExtension(folder / "extensions", 43, "/usr/libexec/qorl/qorl-tray"));
    // A second installation for another Shell goes over the first: 43 takes the script wrapper and
    // 46 the module one, so the content differs and has to be replaced.
    ASSERT_TRUE(installExtension(folder / "extensions", 46, "/usr/libexec/qorl/qorl-tray"));
    EXPECT_EQ(content(), extensionFiles(46, "/usr/libexec/qorl/qorl-tray")[0].text);
    EXPECT_TRUE(std::filesystem::exists(folder / "extensions/qorl@quoril.org/metadata.json"));

    const auto written = std::filesystem::last_write_time(script);
    // Without the pause a second write could fall into the same tick of the file system's clock
    // and leave an equal time, and the check below would pass although the file had been written
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(installExtension(folder / "extensions", 46, "/usr/libexec/qorl/qorl-tray"));
    EXPECT_EQ(std::filesystem::last_write_time(script), written) << "the same content was written again";

    // The temporary stream is closed at the end of this statement, so the changed text is on disk
    // before the next installation compares it.
    std::ofstream(script) << "changed";
    ASSERT_TRUE(installExtension(folder / "extensions", 46, "/usr/libexec/qorl/qorl-tray"));
    EXPECT_EQ(content(), extensionFiles(46, "/usr/libexec/qorl/qorl-tray")[0].text);
    // The Shell is the same and just the tray's path differs. That path is part of the script's
    // text, so it must count as a difference.
    ASSERT_TRUE(installExtension(folder / "extensions", 46, "/opt/qorl/qorl-tray"));
    EXPECT_EQ(content(), extensionFiles(46, "/opt/qorl/qorl-tray")[0].text) << "another tray program's path was kept";
    std::filesystem::remove_all(folder);
}

// Links planted in the extension's place: the files they point to, and the folder one points to, stay as
// they were, and the extension is installed in a real folder of the user's own.
class GnomeExtensionPlantedLinks : public ::testing::Test {
protected:
    // Leaves the extension's own folder uncreated, because each test puts something else there: a
    // real folder holding links, a link, or a folder of another user. Failure throws, since
    // GoogleTest's ASSERT macros cannot be used in a constructor. The pattern is a std::string
    // because mkdtemp writes the final name into it.
    GnomeExtensionPlantedLinks() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-gnome-links-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        extensions = root / "extensions";
        folder = extensions / std::string(extensionUuid);
        std::filesystem::create_directories(root / "elsewhere");
        std::ofstream(root / "elsewhere" / "victim") << "precious";
        std::filesystem::create_directories(extensions);
    }
    ~GnomeExtensionPlantedLinks() override {
        // The overload with an error code is needed here: an exception leaving a destructor would
        // end the whole test program. remove_all deletes links themselves and does not follow
        // them.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string contentOf(const std::filesystem::path& file) {
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    std::filesystem::path root;
    std::filesystem::path extensions;
    std::filesystem::path folder;
};

// Two different links: one to a file that exists and one to a file that does not. Writing through
// the first would overwrite victim, and writing through the second would create made, so both are
// looked at afterwards.
TEST_F(GnomeExtensionPlantedLinks, ALinkAtAFileIsReplacedAndWhatItPointsToIsLeftAlone) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(root / "elsewhere" / "victim", folder / "extension.js");
    std::filesystem::create_symlink(root / "elsewhere" / "made", folder / "metadata.json");

    const auto installed = installExtension(extensions, 46, "/usr/libexec/qorl/qorl-tray");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(contentOf(root / "elsewhere" / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere" / "made"));
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "extension.js"));
    EXPECT_EQ(contentOf(folder / "extension.js"), extensionFiles(46, "/usr/libexec/qorl/qorl-tray")[0].text);
}

// Here the link stands for the whole folder. Writing through it would put the two files beside
// victim, which is why the end of the test lists the folder elsewhere and expects victim alone.
TEST_F(GnomeExtensionPlantedLinks, ALinkInTheExtensionsPlaceIsReplacedByARealFolder) {
    std::filesystem::create_symlink(root / "elsewhere", folder);

    const auto installed = installExtension(extensions, 46, "/usr/libexec/qorl/qorl-tray");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_FALSE(std::filesystem::is_symlink(folder));
    EXPECT_EQ(contentOf(folder / "extension.js"), extensionFiles(46, "/usr/libexec/qorl/qorl-tray")[0].text);
    // Masks out the single bit that lets others write; what others may read does not matter to
    // this check.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);
    std::vector<std::string> untouched;
    for (const auto& entry : std::filesystem::directory_iterator(root / "elsewhere")) {
        untouched.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(untouched, std::vector<std::string>{"victim"});
}

// The tests run as root, which may hand the folder to nobody: that stands in for another user's folder,
// as one reached through a link to a shared place would be.
TEST_F(GnomeExtensionPlantedLinks, AFolderOfAnotherUserIsNotWrittenInto) {
    std::filesystem::create_directories(folder);
    // Giving a folder to another user needs root's rights, so without them the test ends here,
    // before anything is installed.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);

    const auto installed = installExtension(extensions, 46, "/usr/libexec/qorl/qorl-tray");
    ASSERT_FALSE(installed);
    // The whole sentence is compared, path included, so a change of its wording has to be made
    // here too.
    EXPECT_EQ(installed.error(), "the folder " + folder.string() +
                                     " belongs to another user or others may write to it; remove it and start Quoril again");
    // The refusal has to come before the first file is written; a half-installed extension would
    // show here.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// An empty app id and an empty title are valid values, not missing ones. A new window is read from
// one report in two ways: as a context with its monitors, and as an entry like those of the list,
// which is where the app id comes from.
TEST(GnomeWindowReading, ReadsTheListAndANewWindowWithItsContext) {
    const auto listed = readWindows(R"([{"id":"7","frame":{"x":0,"y":0,"width":400,"height":300},"appId":"org.gnome.Nautilus",
        "title":"Files","placeable":true},{"id":"9","frame":{"x":5,"y":5,"width":200,"height":100},"appId":"","title":"",
        "placeable":false}])");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<GnomeAppWindow>{{"7", {0, 0, 400, 300}, "org.gnome.Nautilus", "Files", true},
                                                    {"9", {5, 5, 200, 100}, "", "", false}}));

    const auto appeared = readAppeared(R"({"window":{"id":"7","frame":{"x":0,"y":0,"width":400,"height":300},"type":"normal",
        "appId":"org.gnome.Nautilus","title":"Files","placeable":true},
        "monitors":[{"frame":{"x":0,"y":0,"width":1280,"height":800},"workArea":{"x":0,"y":32,"width":1280,"height":768},"primary":true}]})");
    ASSERT_TRUE(appeared) << appeared.error();
    ASSERT_TRUE(appeared->context.window);
    EXPECT_EQ(appeared->context.window->id, "7");
    EXPECT_EQ(appeared->window.appId, "org.gnome.Nautilus");
    EXPECT_EQ(appeared->context.screens.size(), 1u);

    // One bad entry refuses the whole list instead of being left out: an entry with just an id
    // fails, and so does one with just a frame.
    for (const char* bad : {"{}", "[3]", R"([{"id":"7"}])", R"([{"frame":{"x":0,"y":0,"width":1,"height":1}}])"}) {
        EXPECT_FALSE(readWindows(bad)) << bad;
    }
    EXPECT_FALSE(readAppeared(R"({"window":null,"monitors":[]})"));
}

}  // namespace
}  // namespace gnome
}  // namespace qorl
