// bench_soak: the built qorl driven through a long mixed run on its own desktop; its memory and CPU time.
//
//   bench_soak [--presses N] [--idle-seconds S] [--pause-ms P]
//
// Xvfb, openbox and trayer in a temporary home (the end-to-end fixtures), a window of the probe's own
// focused, and qorl started on a config of its own. Then N shortcut presses (10,000 unless told), each
// waited for until the window is where the shortcut puts it; every 250 presses the config file is
// replaced in one rename, alternating two valid configs with different keys (each confirmed by pressing
// the key only it binds), and every fifth time with a broken one (which must leave the shortcuts in
// force working); every 500 presses the editor is opened from the tray menu and closed with Ctrl+W.
// qorl's VmRSS, VmHWM, CPU time, threads and open files are printed after start-up, along the run, at
// its end and after S seconds (5 unless told) of nothing happening. Not a test: it prints figures.
// Each press goes as soon as the window has taken the last one's place, or P milliseconds later: a hand
// is never that quick, so a miss that goes away with a pause is a race with the window manager's notices.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kReloadEvery = 250;
constexpr int kBrokenEveryNthReload = 5;
constexpr int kEditorEvery = 500;
// A press that has not moved the window by then counts as missed; this many in a row end the run.
constexpr auto kMoveTimeout = 2s;
constexpr int kMissesInARowToGiveUp = 20;

// What /proc says of a process: memory in KiB, CPU time (user and system) in milliseconds.
struct Usage {
    long rssKiB = 0;
    long hwmKiB = 0;
    double cpuMs = 0;
    long threads = 0;
    long openFiles = 0;
};

long statusField(const std::string& status, const std::string& name) {
    const std::size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos) return -1;
    std::istringstream in(status.substr(at + name.size() + 2));
    long value = -1;
    in >> value;
    return value;
}

std::optional<Usage> usageOf(pid_t pid) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream statusFile(proc / "status");
    std::ifstream statFile(proc / "stat");
    if (!statusFile || !statFile) return std::nullopt;
    const std::string status = "\n" + std::string(std::istreambuf_iterator<char>(statusFile), {});
    const std::string stat(std::istreambuf_iterator<char>(statFile), {});
    // The command name in parentheses may hold spaces; the fields counted from the state after it.
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(afterName + 1));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() < 13) return std::nullopt;  // utime and stime are fields 14 and 15, values 11 and 12
    Usage usage;
    usage.rssKiB = statusField(status, "VmRSS");
    usage.hwmKiB = statusField(status, "VmHWM");
    usage.threads = statusField(status, "Threads");
    usage.cpuMs = (std::stod(values[11]) + std::stod(values[12])) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(proc / "fd", ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored)) {
        ++usage.openFiles;
    }
    return usage;
}

void printUsageHeader() {
    std::printf("%-22s %9s %10s %10s %11s %8s %6s\n", "", "presses", "VmRSS KiB", "VmHWM KiB", "CPU ms", "threads",
                "files");
}

void printUsage(const char* when, long presses, const std::optional<Usage>& usage) {
    if (!usage) {
        std::printf("%-22s %9ld   (qorl is gone)\n", when, presses);
        return;
    }
    std::printf("%-22s %9ld %10ld %10ld %11.0f %8ld %6ld\n", when, presses, usage->rssKiB, usage->hwmKiB,
                usage->cpuMs, usage->threads, usage->openFiles);
    std::fflush(stdout);
}

bool near(const Frame& a, const Frame& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
           std::abs(a.height - b.height) <= 1;
}

std::string describe(const Frame& f) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f x %.0f)", f.x, f.y, f.width, f.height);
    return text;
}

// Replaces the file in one rename, as a careful editor saves: qorl never reads half a file.
void writeAtomically(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(temporary, path);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The shared shortcuts of both configs, then the one key that only that config binds.
const std::string kSharedShortcuts = R"({ "shortcuts": [
  { "keys": "ctrl+cmd+u", "action": { "type": "fullscreen" } },
  { "keys": "ctrl+cmd+up", "action": { "type": "cycle", "steps": [
      { "type": "quarter", "corner": "topLeft" }, { "type": "quarter", "corner": "topRight" },
      { "type": "quarter", "corner": "bottomRight" }, { "type": "quarter", "corner": "bottomLeft" } ] } },
  { "keys": "ctrl+cmd+right", "action": { "type": "nextScreen" } },
  { "keys": "ctrl+cmd+h", "action": { "type": "half", "side": "left" } },
  { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "right" } },
)";
const std::string kConfigA = kSharedShortcuts + R"(  { "keys": "ctrl+cmd+j", "action": { "type": "half", "side": "bottom" } } ] }
)";
const std::string kConfigB = kSharedShortcuts + R"(  { "keys": "ctrl+cmd+k", "action": { "type": "quarter", "corner": "topRight" } } ] }
)";
const std::string kBrokenConfig = R"({ "shortcuts": [ { "keys": )";
const std::string kReloadFailed = "qorl: config reload failed, keeping previous config: ";

// A shortcut of the configs and where it puts the window, given where the window is.
struct Shortcut {
    const char* name = "";
    std::vector<std::string> keys;
    std::function<Frame(const Frame&)> target;
};

struct Options {
    long presses = 10000;
    int idleSeconds = 5;
    long pauseMs = 0;
};

std::optional<long> number(const char* text) {
    long value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    if (error != std::errc() || rest != end || value < 0) return std::nullopt;
    return value;
}

std::optional<Options> parse(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::optional<long> value = i + 1 < argc ? number(argv[i + 1]) : std::nullopt;
        if (arg == "--presses" && value) {
            options.presses = *value;
        } else if (arg == "--idle-seconds" && value) {
            options.idleSeconds = static_cast<int>(*value);
        } else if (arg == "--pause-ms" && value) {
            options.pauseMs = *value;
        } else {
            return std::nullopt;
        }
        ++i;
    }
    return options;
}

class Soak {
public:
    Soak(Desktop& desktop, TestClient& client, Input& input, xcb_window_t window, const Frame& area)
        : desktop_(desktop), client_(client), input_(input), window_(window), area_(area) {
        const Frame quarters[] = {quarter(0, 0), quarter(1, 0), quarter(1, 1), quarter(0, 1)};
        shared_ = {
            {"maximise", {"Control_L", "Super_L", "u"}, [this](const Frame&) { return area_; }},
            {"cycle", {"Control_L", "Super_L", "Up"},
             [quarters](const Frame& current) {
                 for (int i = 0; i < 4; ++i) {
                     if (near(current, quarters[i])) return quarters[(i + 1) % 4];
                 }
                 return quarters[0];
             }},
            // One screen: the next screen is this one, and the window stays where it is.
            {"next screen", {"Control_L", "Super_L", "Right"}, [](const Frame& current) { return current; }},
            {"left half", {"Control_L", "Super_L", "h"},
             [this](const Frame&) { return Frame{area_.x, area_.y, area_.width / 2, area_.height}; }},
            {"right half", {"Control_L", "Super_L", "l"},
             [this](const Frame&) { return Frame{area_.x + area_.width / 2, area_.y, area_.width / 2, area_.height}; }},
        };
        onlyA_ = {"bottom half", {"Control_L", "Super_L", "j"}, [this](const Frame&) {
                      return Frame{area_.x, area_.y + area_.height / 2, area_.width, area_.height / 2};
                  }};
        onlyB_ = {"top right quarter", {"Control_L", "Super_L", "k"}, [this](const Frame&) { return quarter(1, 0); }};
    }

    const Shortcut& maximise() const { return shared_.front(); }

    // The mixed run; false when qorl stopped moving the window or ended.
    bool run(long presses, std::chrono::milliseconds pause) {
        std::mt19937 random(20240501);  // the same run every time
        long reloads = 0;
        const long sampleEvery = std::max(1L, presses / 10);
        const auto started = Clock::now();
        for (long n = 1; n <= presses; ++n) {
            std::vector<const Shortcut*> inForce;
            for (const Shortcut& s : shared_) inForce.push_back(&s);
            inForce.push_back(configA_ ? &onlyA_ : &onlyB_);
            const Shortcut& chosen = *inForce[random() % inForce.size()];
            if (pause.count() > 0) std::this_thread::sleep_for(pause);  // standing in for a hand
            if (!press(chosen)) return false;

            if (n % kReloadEvery == 0 && n < presses) {
                ++reloads;
                if (!(reloads % kBrokenEveryNthReload == 0 ? reloadBroken() : reloadOther())) return false;
            }
            if (n % kEditorEvery == 0 && n < presses && !openAndCloseEditor()) return false;
            if (n % sampleEvery == 0) printUsage("during the run", n, usageOf(desktop_.qorlPid()));
        }
        runSeconds_ = std::chrono::duration<double>(Clock::now() - started).count();
        return true;
    }

    // Presses until the window is where the shortcut puts it: qorl takes its keys a moment after it
    // starts or reloads, and until then a press reaches the window and changes nothing.
    bool pressUntilPlaced(const Shortcut& shortcut, int& pressesMade, int attempts = 80,
                          std::chrono::milliseconds eachWait = 250ms) {
        Frame current = client_.outerFrame(window_);
        if (near(shortcut.target(current), current)) {
            // Somewhere else first, so that the shortcut's effect can be seen.
            const Shortcut& away = &shortcut == &maximise() ? shared_[3] : maximise();
            input_.press(away.keys);
            ++pressesMade;
            if (!waitForFrame(away.target(current), kMoveTimeout)) return false;
            current = client_.outerFrame(window_);
        }
        const Frame expected = shortcut.target(current);
        for (int attempt = 0; attempt < attempts; ++attempt) {
            input_.press(shortcut.keys);
            ++pressesMade;
            if (waitForFrame(expected, eachWait)) return true;
        }
        return false;
    }

    void report() const {
        std::printf("\n%ld presses in %.1f s (%.1f ms each: the move waited for, any pause included); %ld were meant to move the window\n",
                    pressesMade_, runSeconds_, pressesMade_ ? runSeconds_ * 1000 / pressesMade_ : 0.0, movesExpected_);
        std::printf("moved as expected: %ld of %ld; missed: %ld; next screen on one screen (left in place): %ld\n",
                    movesDone_, movesExpected_, movesExpected_ - movesDone_, stays_);
        std::printf("config reloads: %ld valid (each confirmed by its own key, %ld presses in all, slowest %.0f ms "
                    "from the rename), %ld broken (each logged and the shortcuts in force still working: %ld of %ld)\n",
                    validReloads_, confirmPresses_, slowestReloadMs_, brokenReloads_, brokenKept_, brokenReloads_);
        std::printf("editor openings: %ld of %ld opened and closed; slowest from Return to its window: %.0f ms\n",
                    editorsDone_, editorsTried_, slowestEditorMs_);
    }

private:
    Frame quarter(int column, int row) const {
        return {area_.x + column * area_.width / 2, area_.y + row * area_.height / 2, area_.width / 2,
                area_.height / 2};
    }

    bool waitForFrame(const Frame& expected, std::chrono::milliseconds timeout) {
        return client_.waitUntil([&] { return near(client_.outerFrame(window_), expected); }, timeout);
    }

    bool press(const Shortcut& shortcut) {
        const Frame current = model_ ? *model_ : client_.outerFrame(window_);
        const Frame expected = shortcut.target(current);
        input_.press(shortcut.keys);
        ++pressesMade_;
        recent_ = std::string(shortcut.name) + (recent_.empty() ? "" : ", ") + recent_.substr(0, 60);
        if (near(expected, current)) {
            // Nothing to wait for; the next move starts from the same place and would show a stray one.
            ++stays_;
            model_ = current;
            return true;
        }
        ++movesExpected_;
        if (waitForFrame(expected, kMoveTimeout)) {
            ++movesDone_;
            missesInARow_ = 0;
            model_ = expected;
            return true;
        }
        model_.reset();  // where the window really is, read again at the next press
        std::fprintf(stderr, "bench_soak: press %ld (%s) left the window at %s, not %s\n", pressesMade_,
                     recent_.c_str(), describe(client_.outerFrame(window_)).c_str(),
                     describe(expected).c_str());
        if (!desktop_.qorlRunning()) {
            std::fprintf(stderr, "bench_soak: qorl ended during the run\n");
            return false;
        }
        if (++missesInARow_ < kMissesInARowToGiveUp) return true;
        std::fprintf(stderr, "bench_soak: %d presses in a row did nothing; giving up\n", kMissesInARowToGiveUp);
        return false;
    }

    bool reloadOther() {
        configA_ = !configA_;
        const auto renamed = Clock::now();
        writeAtomically(configPath(), configA_ ? kConfigA : kConfigB);
        int made = 0;
        const bool confirmed = pressUntilPlaced(configA_ ? onlyA_ : onlyB_, made);
        confirmPresses_ += made;
        model_.reset();
        if (!confirmed) {
            std::fprintf(stderr, "bench_soak: the key of config %c never worked after the reload\n",
                         configA_ ? 'A' : 'B');
            return false;
        }
        ++validReloads_;
        slowestReloadMs_ =
            std::max(slowestReloadMs_, std::chrono::duration<double, std::milli>(Clock::now() - renamed).count());
        return true;
    }

    bool reloadBroken() {
        const std::size_t failuresBefore = occurrences(desktop_.qorlErrors(), kReloadFailed);
        writeAtomically(configPath(), kBrokenConfig);
        ++brokenReloads_;
        const bool logged = client_.waitUntil(
            [&] { return occurrences(desktop_.qorlErrors(), kReloadFailed) > failuresBefore; }, 20s);
        if (!logged) {
            std::fprintf(stderr, "bench_soak: the broken config was not reported:\n%s", desktop_.qorlErrors().c_str());
            return false;
        }
        // The config in force stays: its own key still works, at the first press.
        int made = 0;
        const bool kept = pressUntilPlaced(configA_ ? onlyA_ : onlyB_, made, 1, kMoveTimeout);
        confirmPresses_ += made;
        model_.reset();
        if (kept) ++brokenKept_;
        if (!kept) std::fprintf(stderr, "bench_soak: after the broken config the shortcuts in force stopped working\n");
        return kept;
    }

    // Tray icon, Up five times from the bottom of the menu to "Edit Shortcuts…", Return; then Ctrl+W.
    bool openAndCloseEditor() {
        ++editorsTried_;
        std::optional<std::pair<int, int>> icon;
        client_.waitUntil([&] { return (icon = input_.trayIconCentre("qorl")).has_value(); }, 20s);
        if (!icon || !input_.clickToOpenMenu(icon->first, icon->second, window_, 20s)) {
            std::fprintf(stderr, "bench_soak: the tray menu did not open\n");
            return false;
        }
        for (int i = 0; i < 5; ++i) input_.press({"Up"});
        const auto chosen = Clock::now();
        input_.press({"Return"});
        std::optional<xcb_window_t> editor;
        xcb_connection_t* c = xcb_connect(desktop_.display().c_str(), nullptr);
        const bool opened = client_.waitUntil(
            [&] { return (editor = clientTitled(c, "Quoril Shortcuts")).has_value(); }, 20s);
        const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - chosen).count();
        bool closed = false;
        if (opened && client_.activate(*editor)) {
            input_.press({"Control_L", "w"});
            closed = client_.waitUntil([&] { return !clientTitled(c, "Quoril Shortcuts").has_value(); }, 20s);
        }
        xcb_disconnect(c);
        if (!opened || !closed) {
            std::fprintf(stderr, "bench_soak: the editor %s\n", opened ? "did not close on Ctrl+W" : "did not open");
            return false;
        }
        ++editorsDone_;
        slowestEditorMs_ = std::max(slowestEditorMs_, openMs);
        model_.reset();
        return client_.activate(window_);
    }

    std::filesystem::path configPath() const { return desktop_.home() / ".config/qorl/config.json"; }

    Desktop& desktop_;
    TestClient& client_;
    Input& input_;
    xcb_window_t window_;
    Frame area_;
    std::vector<Shortcut> shared_;
    Shortcut onlyA_, onlyB_;
    bool configA_ = true;
    std::optional<Frame> model_;  // where the window is after the presses so far, when known
    std::string recent_;          // the last presses' names, newest first, for the message of a miss

    long pressesMade_ = 0, movesExpected_ = 0, movesDone_ = 0, stays_ = 0;
    int missesInARow_ = 0;
    long validReloads_ = 0, brokenReloads_ = 0, brokenKept_ = 0, confirmPresses_ = 0;
    long editorsTried_ = 0, editorsDone_ = 0;
    double slowestReloadMs_ = 0, slowestEditorMs_ = 0, runSeconds_ = 0;
};

int soak(const Options& options) {
    std::optional<Desktop> desktop = Desktop::start(true);
    if (!desktop) {
        std::fprintf(stderr, "bench_soak: could not start Xvfb, openbox and trayer (are all three installed?)\n");
        return 1;
    }
    TestClient client(desktop->display(), true);
    Input input(desktop->display());
    const xcb_window_t window = client.createWindow(WindowOptions{Frame{200, 200, 400, 300}});
    const std::optional<Frame> area = client.workArea();
    if (!client.activate(window) || !area) {
        std::fprintf(stderr, "bench_soak: openbox did not focus the bench window or publish a work area\n");
        return 1;
    }
    std::filesystem::create_directories(desktop->home() / ".config/qorl");
    writeAtomically(desktop->home() / ".config/qorl/config.json", kConfigA);
    if (!desktop->startQorl()) {
        std::fprintf(stderr, "bench_soak: %s did not start\n", qorlProgram().c_str());
        return 1;
    }

    Soak run(*desktop, client, input, window, *area);
    const auto launched = Clock::now();
    int startPresses = 0;
    if (!run.pressUntilPlaced(run.maximise(), startPresses)) {
        std::fprintf(stderr, "bench_soak: qorl's shortcuts never worked; it said:\n%s", desktop->qorlErrors().c_str());
        return 1;
    }
    const pid_t pid = desktop->qorlPid();
    std::printf("qorl %d on %s (Xvfb 1280x800, openbox, trayer); first shortcut worked %.0f ms after launch\n",
                static_cast<int>(pid), desktop->display().c_str(),
                std::chrono::duration<double, std::milli>(Clock::now() - launched).count());
    printUsageHeader();
    const std::optional<Usage> afterStart = usageOf(pid);
    printUsage("after start-up", 0, afterStart);

    const bool completed = run.run(options.presses, std::chrono::milliseconds(options.pauseMs));
    const std::optional<Usage> afterRun = usageOf(pid);
    printUsage("after the run", options.presses, afterRun);
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));  // nothing to wait on: idle is the point
    const std::optional<Usage> afterIdle = usageOf(pid);
    char idleLabel[32];
    std::snprintf(idleLabel, sizeof idleLabel, "after %d s idle", options.idleSeconds);
    printUsage(idleLabel, options.presses, afterIdle);

    run.report();
    if (afterStart && afterIdle) {
        std::printf("growth from start-up: VmRSS %+ld KiB, VmHWM %+ld KiB; CPU %.0f ms for the run, %.0f ms at idle\n",
                    afterIdle->rssKiB - afterStart->rssKiB, afterIdle->hwmKiB - afterStart->hwmKiB,
                    afterRun ? afterRun->cpuMs - afterStart->cpuMs : 0.0,
                    afterRun ? afterIdle->cpuMs - afterRun->cpuMs : 0.0);
    }
    // Still alive and still answering: one more shortcut at the very end.
    int finalPresses = 0;
    const bool alive = desktop->qorlRunning() && run.pressUntilPlaced(run.maximise(), finalPresses);
    std::printf("qorl at the end: %s\n", alive ? "alive, and its shortcuts work" : "NOT working");

    const std::string errors = desktop->qorlErrors();
    std::istringstream lines(errors);
    std::size_t other = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kReloadFailed, 0) != 0) {
            if (other++ == 0) std::printf("qorl also said:\n");
            std::printf("  %s\n", line.c_str());
        }
    }
    return completed && alive ? 0 : 1;
}

}  // namespace
}  // namespace qorl::testing

int main(int argc, char* argv[]) {
    const std::optional<qorl::testing::Options> options = qorl::testing::parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--presses N] [--idle-seconds S] [--pause-ms P]  (defaults: 10000 presses, 5 s, 0 ms)\n", argv[0]);
        return 2;
    }
    return qorl::testing::soak(*options);
}
