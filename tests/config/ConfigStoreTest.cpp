// The config store on real files in a temporary folder, changed the ways people and programs change them.
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"
#include "config/ConfigStore.hpp"
#include "platform/Files.hpp"
#include "platform/PollRunLoop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

constexpr auto eventTimeout = 20s;  // generous: the machine is shared

QorlConfig configWithKeys(const std::string& keys) { return QorlConfig{{{keys, Action::half(Action::Side::left)}}}; }
std::string textWithKeys(const std::string& keys) { return ConfigSerializer::serialize(configWithKeys(keys)); }

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWithStream(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a command line through the shell with the given arguments as $1, $2, ...
void shell(const std::string& script, const std::vector<std::string>& arguments) {
    std::string command = "sh -c '" + script + "' sh";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "qorl-config-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class ConfigStoreTest : public testing::Test {
protected:
    std::unique_ptr<ConfigStore> makeStore() {
        return std::make_unique<ConfigStore>(
            path, [this](const QorlConfig& config) { reloads.push_back(config); }, loop,
            [this](std::string_view line) { log.emplace_back(line); });
    }

    // Starts with a loaded file of the keys "before", watched.
    std::unique_ptr<ConfigStore> makeWatchedStore() {
        fs::create_directories(path.parent_path());
        writeWithStream(path, textWithKeys("before"));
        auto store = makeStore();
        store->startWatching();
        return store;
    }

    // Serves the loop until the store reacts, then everything else that is already queued.
    void settle() {
        const std::size_t before = reloads.size() + log.size();
        loop.runUntil([&] { return reloads.size() + log.size() > before; }, eventTimeout);
        drain();
    }

    void drain() {
        while (loop.runOnce(0ms)) {
        }
    }

    // Serves the loop until a log line starts so, then everything else that is already queued.
    void settleUntilLogged(const std::string& start) {
        loop.runUntil([&] { return std::ranges::any_of(log, [&](const auto& line) { return line.starts_with(start); }); },
                      eventTimeout);
        drain();
    }

    std::size_t linesStartingWith(const std::string& start) const {
        return static_cast<std::size_t>(std::ranges::count_if(log, [&](const auto& line) { return line.starts_with(start); }));
    }


    TemporaryFolder folder;
    fs::path path = folder.path() / ".config" / "qorl" / "config.json";
    PollRunLoop loop;
    std::vector<QorlConfig> reloads;
    std::vector<std::string> log;
    const std::string cannotWatch = "qorl: cannot watch the config file: ";
    const std::string watchingAgain = "qorl: watching the config file " + path.string() + " again\n";
};

TEST_F(ConfigStoreTest, CreatesTheFoldersAndTheDefaultFileAndLoadsIt) {
    const auto store = makeStore();
    EXPECT_EQ(contentOf(path), ConfigLoader::defaultConfigJSON);
    EXPECT_EQ(fs::file_size(path), 504u);
    EXPECT_EQ(store->currentConfig(), *ConfigParser::parse(ConfigLoader::defaultConfigJSON));
    EXPECT_EQ(store->currentConfig().shortcuts.size(), 3u);
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(reloads, IsEmpty());
    EXPECT_FALSE(store->isWatching());
}

TEST_F(ConfigStoreTest, AFileThatDoesNotParseLeavesNoShortcutsAndIsNotOverwritten) {
    fs::create_directories(path.parent_path());
    writeWithStream(path, R"({"shortcut": []})");
    const auto store = makeStore();
    EXPECT_THAT(store->currentConfig().shortcuts, IsEmpty());
    EXPECT_EQ(store->loadError(), "missing field 'shortcuts' in top level");
    EXPECT_THAT(log, ElementsAre("qorl: failed to load config: missing field 'shortcuts' in top level\n"));
    EXPECT_EQ(contentOf(path), R"({"shortcut": []})");
    EXPECT_THAT(reloads, IsEmpty());
}

struct BadPath {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::string logged;  // the start of the log line
};

void PrintTo(const BadPath& c, std::ostream* os) { *os << c.name; }

class ConfigStoreBadPath : public ConfigStoreTest, public testing::WithParamInterface<BadPath> {};

TEST_P(ConfigStoreBadPath, StartsWithoutShortcutsAndSaysWhy) {
    GetParam().prepare(path);
    const auto store = makeStore();
    EXPECT_THAT(store->currentConfig().shortcuts, IsEmpty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], testing::StartsWith("qorl: failed to load config: " + GetParam().logged));
    EXPECT_EQ(store->loadError(), log[0].substr(29, log[0].size() - 30));
}

INSTANTIATE_TEST_SUITE_P(
    ConfigStore, ConfigStoreBadPath,
    testing::Values(
        BadPath{"folderAtThePath", [](const fs::path& p) { fs::create_directories(p); }, "could not read "},
        BadPath{"pipeAtThePath",
                [](const fs::path& p) {
                    fs::create_directories(p.parent_path());
                    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                },
                "could not read "},
        BadPath{"fileWhereAFolderMustGo",
                [](const fs::path& p) {
                    fs::create_directories(p.parent_path().parent_path());
                    writeWithStream(p.parent_path(), "not a folder");
                },
                "could not create the folder "},
        BadPath{"halfAMegabyteOfNesting",
                [](const fs::path& p) {
                    fs::create_directories(p.parent_path());
                    writeWithStream(p, std::string(ConfigStore::maxFileSize / 2, '['));
                },
                "invalid JSON: arrays and objects nested more than 512 levels deep"},
        BadPath{"nulAfterTheDocument",
                [](const fs::path& p) {
                    fs::create_directories(p.parent_path());
                    writeWithStream(p, std::string("{\"shortcuts\": []}\0 and the rest", 31));
                },
                "invalid JSON: parse error at line 1, column 18: a NUL byte cannot appear in JSON text"},
        BadPath{"notUtf8",
                [](const fs::path& p) {
                    fs::create_directories(p.parent_path());
                    writeWithStream(p, "{\"shortcuts\": [{\"keys\": \"\xC0\xAF\"}]}");
                },
                "invalid JSON: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigStoreTest, AFileWithoutReadPermissionIsAFailedLoad) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; config_tests.unprivileged runs it as nobody";
    fs::create_directories(path.parent_path());
    writeWithStream(path, textWithKeys("a"));
    fs::permissions(path, fs::perms::none);
    const auto store = makeStore();
    EXPECT_THAT(log, ElementsAre("qorl: failed to load config: could not read " + path.string() + ": Permission denied\n"));
}

// A file that cannot be read cannot be watched either; its folder sees it made readable.
TEST_F(ConfigStoreTest, AFileMadeReadableIsLoaded) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; config_tests.unprivileged runs it as nobody";
    fs::create_directories(path.parent_path());
    writeWithStream(path, textWithKeys("a"));
    fs::permissions(path, fs::perms::none);
    const auto store = makeStore();
    store->startWatching();
    EXPECT_TRUE(store->isWatching());

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("a")));
    EXPECT_EQ(store->loadError(), std::nullopt);
    writeWithStream(path, textWithKeys("b"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("a"), configWithKeys("b")));
}

// Links of the user's that lead to no file: reported as a failed load, and nothing is written in their place.
struct BrokenLink {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name in the config folder, target
    std::string reason;
};

void PrintTo(const BrokenLink& c, std::ostream* os) { *os << c.name; }

class ConfigStoreBrokenLink : public ConfigStoreTest, public testing::WithParamInterface<BrokenLink> {};

TEST_P(ConfigStoreBrokenLink, IsReportedAndLeftAlone) {
    fs::create_directories(path.parent_path());
    for (const auto& [name, target] : GetParam().links) fs::create_symlink(target, path.parent_path() / name);
    const auto store = makeStore();

    EXPECT_THAT(log, ElementsAre("qorl: failed to load config: could not read " + path.string() + ": " +
                                 GetParam().reason + "\n"));
    EXPECT_THAT(store->currentConfig().shortcuts, IsEmpty());
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        ASSERT_TRUE(entry.is_symlink()) << entry.path();
        found.emplace_back(entry.path().filename().string(), fs::read_symlink(entry.path()).string());
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigStore, ConfigStoreBrokenLink,
    testing::Values(BrokenLink{"toItself", {{"config.json", "config.json"}}, "Too many levels of symbolic links"},
                    BrokenLink{"loopOfTwo", {{"b", "config.json"}, {"config.json", "b"}}, "Too many levels of symbolic links"},
                    BrokenLink{"toAMissingFile", {{"config.json", "missing.json"}}, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is there but its folder cannot be searched: reading is what failed, and nothing is written.
TEST_F(ConfigStoreTest, AFolderWithoutPermissionsIsAFailedReadAndNothingIsWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder; config_tests.unprivileged runs it as nobody";
    fs::create_directories(path.parent_path());
    writeWithStream(path, textWithKeys("mine"));
    fs::permissions(path.parent_path(), fs::perms::none);
    const auto store = makeStore();
    fs::permissions(path.parent_path(), fs::perms::owner_all);

    EXPECT_THAT(log, ElementsAre("qorl: failed to load config: could not read " + path.string() + ": Permission denied\n"));
    EXPECT_THAT(store->currentConfig().shortcuts, IsEmpty());
    EXPECT_EQ(contentOf(path), textWithKeys("mine"));
}

// The ways a config file gets changed. Each leaves the new content loaded once and the watch going on.
struct Edit {
    const char* name;
    std::function<void(const fs::path&, const std::string&)> apply;
};

void PrintTo(const Edit& c, std::ostream* os) { *os << c.name; }

class ConfigStoreEdit : public ConfigStoreTest, public testing::WithParamInterface<Edit> {};

TEST_P(ConfigStoreEdit, LoadsTheNewContentOnceAndKeepsWatching) {
    const auto store = makeWatchedStore();
    ASSERT_TRUE(store->isWatching());

    GetParam().apply(path, textWithKeys("after"));
    settle();
    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("after")));
    EXPECT_EQ(store->currentConfig(), configWithKeys("after"));
    EXPECT_EQ(store->loadError(), std::nullopt);

    // Whatever file now stands at the path is the one watched.
    writeWithStream(path, textWithKeys("again"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("after"), configWithKeys("again")));
    EXPECT_THAT(log, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ConfigStore, ConfigStoreEdit,
    testing::Values(
        Edit{"writeInPlace",
             [](const fs::path& p, const std::string& text) {
                 const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
                 ASSERT_GE(fd, 0);
                 ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
                 ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(text.size())), 0);
                 ::close(fd);
             }},
        Edit{"truncateThenWriteFromTheShell",
             [](const fs::path& p, const std::string& text) {
                 const fs::path source = p.parent_path().parent_path().parent_path() / "source.json";
                 writeWithStream(source, text);
                 shell(R"(cat "$1" > "$2")", {source.string(), p.string()});
             }},
        Edit{"writeBesideThenRename",
             [](const fs::path& p, const std::string& text) {
                 writeWithStream(p.string() + ".new", text);
                 fs::rename(p.string() + ".new", p);
             }},
        Edit{"sedInPlace",
             [](const fs::path& p, const std::string& text) {
                 ASSERT_EQ(text, textWithKeys("after"));
                 shell(R"(sed -i "s/\"before\"/\"after\"/" "$1")", {p.string()});
             }},
        Edit{"renameAwayThenWriteNew",  // editors that keep the old file as a backup
             [](const fs::path& p, const std::string& text) {
                 fs::rename(p, p.string() + "~");
                 writeWithStream(p, text);
                 fs::remove(p.string() + "~");
             }},
        Edit{"deleteThenCreate",
             [](const fs::path& p, const std::string& text) {
                 fs::remove(p);
                 writeWithStream(p, text);
             }},
        Edit{"atomicSave",
             [](const fs::path& p, const std::string& text) { ASSERT_TRUE(writeFileAtomically(p, text, LinkAtPath::follow)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigStoreTest, EachLoadLogsWhatTheFileWritesInVain) {
    fs::create_directories(path.parent_path());
    writeWithStream(path, R"({"shortcuts": [{"keys": "cmd+ctrl+u", "action": {"type": "restore"}},
                                            {"keys": "ctrl+command+U", "action": {"type": "larger"}}]})");
    const auto store = makeStore();
    const std::string shadowed = "qorl: these shortcuts never run, since one before them in the config file has the "
                                 "same keys: 'ctrl+command+U' (as 'cmd+ctrl+u')\n";
    EXPECT_THAT(log, ElementsAre(shadowed));
    EXPECT_EQ(store->currentConfig().shortcuts.size(), 2u);
    EXPECT_EQ(store->loadError(), std::nullopt);

    store->startWatching();
    ASSERT_TRUE(writeFileAtomically(path, R"({"shortcuts": [], "gaps": 4, "shortcuts": []})", LinkAtPath::follow));
    settle();
    EXPECT_THAT(log, ElementsAre(shadowed, "qorl: the config file writes these members more than once in one object, "
                                           "and only the last of each counts: shortcuts\n"));
    EXPECT_THAT(reloads, ElementsAre(QorlConfig{{}, 4}));
}

TEST_F(ConfigStoreTest, AnInvalidSaveKeepsTheShortcutsAndAFixClearsTheError) {
    const auto store = makeWatchedStore();
    writeWithStream(path, R"({"shortcuts": [{"keys": "x", "action": {"type": "restore"}}, {"keys": "y"}]})");
    settle();
    EXPECT_THAT(log, ElementsAre("qorl: config reload failed, keeping previous config: "
                                 "missing field 'action' in shortcut 'y'\n"));
    EXPECT_EQ(store->loadError(), "missing field 'action' in shortcut 'y'");
    EXPECT_EQ(store->currentConfig(), configWithKeys("before"));
    EXPECT_THAT(reloads, IsEmpty());

    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("fixed"), LinkAtPath::follow));
    settle();
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("fixed")));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ConfigStoreTest, ABrokenAppsMemberKeepsThePreviousRulesWithOneLine) {
    fs::create_directories(path.parent_path());
    writeWithStream(path, R"({"shortcuts": [], "apps": [{"app": "foot", "action": {"type": "half", "side": "left"}}]})");
    const auto store = makeStore();
    store->startWatching();
    const std::vector<AppPlace> rules{{"foot", Action::half(Action::Side::left)}};
    ASSERT_EQ(store->currentConfig().apps, rules);

    ASSERT_TRUE(writeFileAtomically(
        path, R"({"shortcuts": [], "apps": [{"app": "foot", "action": {"type": "half", "side": "right"}, "display": 0}]})",
        LinkAtPath::follow));
    settle();
    const std::string error = "'apps[0].display' is 0, but it must be a whole number from 1 to 100, 1 being the leftmost "
                              "display - or leave it out for the display the window is on";
    EXPECT_THAT(log, ElementsAre("qorl: config reload failed, keeping previous config: " + error + "\n"));
    EXPECT_EQ(store->loadError(), error);
    EXPECT_EQ(store->currentConfig().apps, rules);
    EXPECT_THAT(reloads, IsEmpty());
}

TEST_F(ConfigStoreTest, AFileOverTheSizeLimitIsRefusedAndTheShortcutsKept) {
    const auto store = makeWatchedStore();
    const std::string text = textWithKeys("large");
    const auto paddedTo = [&](std::uint64_t size) { return text + std::string(size - text.size(), ' '); };

    writeWithStream(path, paddedTo(ConfigStore::maxFileSize + 1));
    settle();
    const std::string reason = "could not read " + path.string() + ": it is 1048577 bytes, more than the limit of 1048576 bytes";
    EXPECT_THAT(log, ElementsAre("qorl: config reload failed, keeping previous config: " + reason + "\n"));
    EXPECT_EQ(store->loadError(), reason);
    EXPECT_EQ(store->currentConfig(), configWithKeys("before"));

    writeWithStream(path, paddedTo(ConfigStore::maxFileSize));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("large")));
    EXPECT_EQ(store->loadError(), std::nullopt);
}

TEST_F(ConfigStoreTest, DeletingTheFileKeepsTheShortcutsAndARecreatedFileIsLoaded) {
    const auto store = makeWatchedStore();
    fs::remove(path);
    settle();
    const std::string reason = "could not read " + path.string() + ": No such file or directory";
    EXPECT_THAT(log, ElementsAre("qorl: config reload failed, keeping previous config: " + reason + "\n"));
    EXPECT_EQ(store->loadError(), reason);
    EXPECT_EQ(store->currentConfig(), configWithKeys("before"));
    EXPECT_TRUE(store->isWatching());

    writeWithStream(path, textWithKeys("back"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("back")));
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_EQ(log.size(), 1u);
}

// The config folder going and coming back, the ways people and programs do that. While it is gone the
// watch waits above it; once it is back the file is followed again.
struct FolderAway {
    const char* name;
    std::function<void(const fs::path& folder)> takeAway;
    std::function<void(const fs::path& folder)> bringBack;
    bool fileComesBack;  // the file is in the folder that comes back
};

void PrintTo(const FolderAway& c, std::ostream* os) { *os << c.name; }

class ConfigStoreFolderAway : public ConfigStoreTest, public testing::WithParamInterface<FolderAway> {};

TEST_P(ConfigStoreFolderAway, TheFileIsFollowedAgainOnceItsFolderIsBack) {
    const auto store = makeWatchedStore();
    const fs::path configFolder = path.parent_path();

    GetParam().takeAway(configFolder);
    settleUntilLogged(cannotWatch);
    EXPECT_FALSE(store->isWatching());
    EXPECT_EQ(store->currentConfig(), configWithKeys("before"));
    EXPECT_THAT(log, Contains(StartsWith(cannotWatch + "could not watch the folder " + configFolder.string() +
                                         ": No such file or directory; watching ")));
    EXPECT_THAT(log, Contains("qorl: config reload failed, keeping previous config: could not read " + path.string() +
                              ": No such file or directory\n"));

    GetParam().bringBack(configFolder);
    settleUntilLogged(watchingAgain);
    EXPECT_TRUE(store->isWatching());
    if (GetParam().fileComesBack) EXPECT_THAT(reloads, ElementsAre(configWithKeys("before")));
    else EXPECT_THAT(reloads, IsEmpty());

    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("after"), LinkAtPath::follow));
    settle();
    writeWithStream(path, textWithKeys("again"));
    settle();
    EXPECT_EQ(store->currentConfig(), configWithKeys("again"));
    EXPECT_EQ(linesStartingWith(cannotWatch), 1u);
    EXPECT_EQ(linesStartingWith(watchingAgain), 1u);
    EXPECT_EQ(store->loadError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigStore, ConfigStoreFolderAway,
    testing::Values(
        FolderAway{"removedAndMadeAgain", [](const fs::path& f) { fs::remove_all(f); },
                   [](const fs::path& f) { fs::create_directories(f); }, false},
        FolderAway{"movedAwayAndBack", [](const fs::path& f) { fs::rename(f, f.string() + ".away"); },
                   [](const fs::path& f) { fs::rename(f.string() + ".away", f); }, true},
        FolderAway{"movedAwayAndAnotherMade", [](const fs::path& f) { fs::rename(f, f.string() + ".away"); },
                   [](const fs::path& f) { fs::create_directory(f); }, false},
        FolderAway{"theFolderAboveRemovedAndAllMadeAgain", [](const fs::path& f) { fs::remove_all(f.parent_path()); },
                   [](const fs::path& f) { fs::create_directories(f); }, false},
        FolderAway{"madeAgainElsewhereAndMovedIn",
                   [](const fs::path& f) { fs::remove_all(f); },
                   [](const fs::path& f) {
                       const fs::path elsewhere = f.parent_path().parent_path() / "new-qorl";
                       fs::create_directory(elsewhere);
                       writeWithStream(elsewhere / "config.json", textWithKeys("before"));
                       fs::rename(elsewhere, f);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that can be searched and written but not read cannot be watched: the file is deleted and
// written anew unseen, and what was written is loaded once the folder is readable again.
TEST_F(ConfigStoreTest, AFolderThatCannotBeReadIsWatchedFromAboveUntilItCanBe) {
    if (::geteuid() == 0) GTEST_SKIP() << "root watches any folder; config_tests.unprivileged runs it as nobody";
    const auto store = makeWatchedStore();
    const fs::path configFolder = path.parent_path();
    fs::permissions(configFolder, fs::perms::owner_write | fs::perms::owner_exec);

    fs::remove(path);
    settleUntilLogged(cannotWatch);
    EXPECT_THAT(log, ElementsAre(cannotWatch + "could not watch the folder " + configFolder.string() +
                                     ": Permission denied; watching " + configFolder.parent_path().string() +
                                     " until it can be\n",
                                 "qorl: config reload failed, keeping previous config: could not read " + path.string() +
                                     ": No such file or directory\n"));
    EXPECT_FALSE(store->isWatching());
    writeWithStream(path, textWithKeys("unseen"));

    fs::permissions(configFolder, fs::perms::owner_all);
    settleUntilLogged(watchingAgain);
    EXPECT_TRUE(store->isWatching());
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("unseen")));

    writeWithStream(path, textWithKeys("after"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("unseen"), configWithKeys("after")));
    EXPECT_EQ(log.size(), 3u);
}

// Moving a folder further up sends the watch no event; a reload asked for follows the path again.
TEST_F(ConfigStoreTest, AReloadAskedForArmsTheWatchAgain) {
    const auto store = makeWatchedStore();
    const fs::path dotConfig = path.parent_path().parent_path();
    fs::rename(dotConfig, dotConfig.string() + "-old");
    fs::create_directories(path.parent_path());
    writeWithStream(path, textWithKeys("new place"));
    drain();
    EXPECT_THAT(reloads, IsEmpty());

    store->reload();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("new place")));
    writeWithStream(path, textWithKeys("edited"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("new place"), configWithKeys("edited")));
    EXPECT_THAT(log, IsEmpty());
}

// The editor's save: the file is replaced and the store reloaded at once, which arms the watch anew.
TEST_F(ConfigStoreTest, TheProgramsOwnSaveReloadsAtOnceAndTheWatchGoesOn) {
    const auto store = makeWatchedStore();
    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("saved"), LinkAtPath::follow));
    store->reload();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("saved")));
    drain();
    EXPECT_TRUE(store->isWatching());
    writeWithStream(path, textWithKeys("edited"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("saved"), configWithKeys("edited")));
}

TEST_F(ConfigStoreTest, EventsQueuedTogetherReloadOnce) {
    const auto store = makeWatchedStore();
    writeWithStream(path, textWithKeys("first"));
    writeWithStream(path, textWithKeys("second"));
    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("third"), LinkAtPath::follow));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("third")));
}

TEST_F(ConfigStoreTest, OtherFilesInTheFolderAreIgnored) {
    const auto store = makeWatchedStore();
    writeWithStream(path.parent_path() / "notes.txt", "x");
    ASSERT_TRUE(writeFileAtomically(path.parent_path() / "other.json", "{}", LinkAtPath::follow));
    drain();
    EXPECT_THAT(reloads, IsEmpty());
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(ConfigStoreTest, AReloadWhileTheFileIsMissingChangesOnlyTheError) {
    const auto store = makeStore();
    fs::remove(path);
    store->reload();
    EXPECT_EQ(store->loadError(), "could not read " + path.string() + ": No such file or directory");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(store->currentConfig().shortcuts.size(), 3u);
    EXPECT_THAT(reloads, IsEmpty());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConfigStoreTest, AnExplicitReloadCallsBackWithTheFileContent) {
    const auto store = makeStore();
    writeWithStream(path, textWithKeys("menu"));
    store->reload();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("menu")));
    EXPECT_EQ(store->currentConfig(), configWithKeys("menu"));
}

TEST_F(ConfigStoreTest, WatchingStartedWithoutAFileLoadsOneThatAppears) {
    const auto store = makeStore();
    fs::remove(path);
    store->reload();
    store->startWatching();
    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("new"), LinkAtPath::follow));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("new")));
}

TEST_F(ConfigStoreTest, ALinkedConfigIsFollowedAndKeptALink) {
    const fs::path real = folder.path() / "dotfiles" / "qorl.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(path.parent_path());
    writeWithStream(real, textWithKeys("before"));
    fs::create_symlink(real, path);
    const auto store = makeStore();
    store->startWatching();

    writeWithStream(real, textWithKeys("edited"));
    settle();
    ASSERT_TRUE(writeFileAtomically(path, textWithKeys("saved"), LinkAtPath::follow));
    settle();
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contentOf(real), textWithKeys("saved"));
    writeWithStream(real, textWithKeys("edited again"));
    settle();
    EXPECT_THAT(reloads, ElementsAre(configWithKeys("edited"), configWithKeys("saved"), configWithKeys("edited again")));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(ConfigStoreTest, ADestroyedStoreHearsNothingMore) {
    auto store = makeWatchedStore();
    store.reset();
    writeWithStream(path, textWithKeys("after"));
    EXPECT_FALSE(loop.runOnce(0ms));
    EXPECT_THAT(reloads, IsEmpty());
}

// The log quotes what other programs say (a window's class, a compositor's answer): it reaches the terminal as
// one line of plain text.
TEST(ProgramLog, ShowsTheControlsOfEachLineButItsEnd) {
    const struct {
        std::string_view line, written;
    } cases[] = {
        {"qorl: plain\n", "qorl: plain\n"},
        {"qorl: a \x1b]0;owned\x07 title\n", "qorl: a \\x1b]0;owned\\x07 title\n"},
        {"qorl: one\nqorl: forged\n", "qorl: one\\nqorl: forged\n"},
        {"qorl: no line feed", "qorl: no line feed"},
    };
    for (const auto& c : cases) {
        std::ostringstream captured;
        std::streambuf* const before = std::cerr.rdbuf(captured.rdbuf());
        ConfigStore::writeToStandardError(c.line);
        std::cerr.rdbuf(before);
        EXPECT_EQ(captured.str(), c.written);
    }
}

}  // namespace
}  // namespace qorl
