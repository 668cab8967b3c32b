// The owner of the config file: creates it when missing, loads it, watches it and reloads it.
#include "config/ConfigStore.hpp"

#include "common/TextElision.hpp"
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "platform/FileWatch.hpp"
#include "platform/Files.hpp"

#include <iostream>
#include <string>
#include <utility>

namespace qorl {
namespace {

// The configuration in the file, its warnings logged, or the sentence saying why there is none.
Expected<QorlConfig, std::string> load(const std::filesystem::path& path, const ConfigStore::LogSink& log) {
    const auto bytes = readFile(path, ConfigStore::maxFileSize);
    if (!bytes) return unexpected(bytes.error());
    auto loaded = ConfigParser::parseWithWarnings(*bytes);
    if (!loaded) return unexpected(loaded.error().description());
    for (const std::string& warning : loaded->warnings) log("qorl: " + warning + "\n");
    return std::move(loaded).value().config;
}

// Whether nothing at all stands at the path, not even a link that leads nowhere. When the path
// cannot be looked up (a folder on the way that cannot be searched) the answer is no: something may
// be there, and loading it says what is wrong.
bool nothingAt(const std::filesystem::path& path) {
    std::error_code error;  // symlink_status looks at the link itself, as lstat does
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

// Writes the default file when nothing is at the path, making the folders it needs. Anything else
// there, a broken link or a loop of links included, is the user's and is left alone.
std::optional<std::string> createIfMissing(const std::filesystem::path& path) {
    if (!nothingAt(path)) return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) return "could not create the folder " + folder.string() + ": " + error.message();
    }
    const auto written = writeFileAtomically(path, ConfigLoader::defaultConfigJSON, LinkAtPath::follow);
    if (!written) return written.error();
    return std::nullopt;
}

}  // namespace

ConfigStore::ConfigStore(std::filesystem::path path, ReloadCallback onReload, RunLoop& runLoop, LogSink log)
    : path_(std::move(path)), onReload_(std::move(onReload)), runLoop_(runLoop), log_(std::move(log)) {
    std::optional<std::string> error = createIfMissing(path_);
    if (!error) {
        auto config = load(path_, log_);
        if (config) currentConfig_ = std::move(config).value();
        else error = config.error();
    }
    if (error) {
        log_("qorl: failed to load config: " + *error + "\n");
        loadError_ = std::move(error);
    }
}

ConfigStore::~ConfigStore() = default;

void ConfigStore::reload() {
    if (watching_) armWatch();
    readAgain();
}

void ConfigStore::readAgain() {
    auto config = load(path_, log_);
    if (!config) {
        loadError_ = config.error();
        log_("qorl: config reload failed, keeping previous config: " + config.error() + "\n");
        return;
    }
    currentConfig_ = std::move(config).value();
    loadError_.reset();
    onReload_(currentConfig_);
}

void ConfigStore::startWatching() {
    watching_ = true;
    armWatch();
}

bool ConfigStore::isWatching() const noexcept { return watch_ && !watch_->folderProblem(); }

void ConfigStore::armWatch() {
    watch_.reset();
    auto watch = watchFile(runLoop_, path_, [this](const FileChanges& changes) { fileChanged(changes); });
    std::optional<std::string> problem;
    if (watch) {
        watch_ = std::move(watch).value();
        problem = watch_->folderProblem();
    } else {
        problem = watch.error() + "; changes to it are loaded only by Reload Config";
    }
    if (problem && !watchFailing_) log_("qorl: cannot watch the config file: " + *problem + "\n");
    if (!problem && watchFailing_) log_("qorl: watching the config file " + path_.string() + " again\n");
    watchFailing_ = problem.has_value();
}

void ConfigStore::fileChanged(const FileChanges& changes) {
    // Armed anew before reading, so that a change made while the file is read is not missed.
    if (changes.renamed || changes.deleted || changes.pathChanged) armWatch();
    // A folder on the way to the file came back: there is something to read only if the file did too.
    const bool fileTouched = changes.written || changes.renamed || changes.deleted;
    if (!fileTouched && nothingAt(path_)) return;
    readAgain();
}

void ConfigStore::writeToStandardError(std::string_view line) {
    // A line may quote a window's class, a compositor's answer or a path: whatever it holds, it stays one line
    // of plain text on the terminal.
    const bool ended = line.ends_with('\n');
    if (ended) line.remove_suffix(1);
    std::cerr << unicode::showControls(line) << (ended ? "\n" : "") << std::flush;
}

}  // namespace qorl
