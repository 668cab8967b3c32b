// The owner of the config file: creates it when missing, loads it, watches it and reloads it.
#pragma once

#include "actions/ConfigModels.hpp"
#include "platform/RunLoop.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {

struct FileChanges;
class FileWatch;

class ConfigStore {
public:
    using ReloadCallback = std::function<void(const QorlConfig&)>;
    // Receives each log line whole, line feed included.
    using LogSink = std::function<void(std::string_view line)>;

    // A larger config file is refused unread: a mebibyte holds thousands of shortcuts, and reading
    // a file of any size would let a stray one stall the program and take its memory.
    static constexpr std::uint64_t maxFileSize = 1 << 20;

    // Creates the folders and the default file when nothing at all is at `path` (not even a link),
    // then loads it. Never fails: a failure is logged and leaves no shortcuts and a load error.
    // Neither calls onReload nor starts watching.
    ConfigStore(std::filesystem::path path, ReloadCallback onReload, RunLoop& runLoop,
                LogSink log = writeToStandardError);
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The configuration in force: replaced only by a successful load.
    const QorlConfig& currentConfig() const noexcept { return currentConfig_; }
    // Why the last load or reload failed; absent after a success.
    const std::optional<std::string>& loadError() const noexcept { return loadError_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    // Reads the file again. Once watching has started, the watch is armed anew first, so that asking
    // for a reload also mends a watch that a change on the way to the file has left behind. On success
    // replaces the configuration, clears the load error and calls onReload; on failure logs it,
    // keeps it as the load error and changes nothing else.
    void reload();

    // Arms the watch anew on whatever file stands at the path; each batch of changes reloads once.
    // While the file's folder cannot be watched (missing, or not readable) the nearest folder above
    // it is, and the watch steps down again as the folders come back; one log line says when it
    // cannot watch the file and one when it watches it again.
    void startWatching();
    // Whether changes to the file are seen: the watch reaches the file's folder.
    bool isWatching() const noexcept;

    // The program's log: one line to standard error, its control characters (but the final line feed) shown
    // as escapes.
    static void writeToStandardError(std::string_view line);

private:
    void armWatch();
    void fileChanged(const FileChanges& changes);
    void readAgain();

    QorlConfig currentConfig_;
    std::optional<std::string> loadError_;
    std::filesystem::path path_;
    ReloadCallback onReload_;
    RunLoop& runLoop_;
    LogSink log_;
    bool watching_ = false;  // startWatching was called: the store keeps a watch from then on
    std::unique_ptr<FileWatch> watch_;
    bool watchFailing_ = false;  // the last arming did not reach the file's folder, and said so
};

}  // namespace qorl
