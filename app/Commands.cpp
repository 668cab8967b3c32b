// Carries out a subcommand of `qorl`: through the running program on the session bus, or by itself.
#include "app/Commands.hpp"

#include "actions/ActionDispatcher.hpp"
#include "app/BusNames.hpp"
#include "app/Version.hpp"
#include "common/TextElision.hpp"
#include "config/ConfigLocation.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"
#include "config/ConfigStore.hpp"
#include "config/LabwcExport.hpp"
#include "editor/ActionCatalog.hpp"
#include "keys/ShortcutLookup.hpp"
#include "platform/Files.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/XkbKeyNames.hpp"
#include "platform/linux/SessionBusClient.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11InstanceLock.hpp"
#include "platform/x11/X11WindowSystem.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using Verb = CommandLine::Verb;

// The running program answers at once; this only bounds a program that hangs.
constexpr std::chrono::milliseconds kBusTimeout{5000};
// A move is answered within the backend's own bound; this is far beyond it.
constexpr std::chrono::milliseconds kMoveTimeout{2000};

Expected<BusReply, BusFailure> callQorl(const char* method, std::vector<std::string> arguments = {}) {
    return callOnSessionBus({bus::service, bus::path, bus::interface, method, std::move(arguments)}, kBusTimeout);
}

// The action on the focused window, with this process's own connection and empty memories.
int runHere(const Action& action, const PlacementSettings& settings, std::ostream& err) {
    auto connection = x11::X11Connection::open();
    if (!connection) {
        err << "qorl: qorl is not running and no X11 display answers, so there is no window to move\n";
        return exitFailure;
    }
    PollRunLoop loop;
    auto watch = connection->watch(loop);
    x11::X11WindowSystem windows(*connection, loop);
    ActionDispatcher dispatcher(windows);
    if (!windows.focusedWindow()) {
        err << "qorl: no window has the keyboard focus, so there is nothing to move\n";
        return exitFailure;
    }
    if (action.kind() == Action::Kind::restore) {
        err << "qorl: nothing to restore: qorl is not running, so no earlier move is remembered\n";
        return exitFailure;
    }
    dispatcher.handle({"", action}, settings);
    loop.runUntil([&] { return !windows.moveUnanswered(); }, kMoveTimeout);
    return exitSuccess;
}

Expected<QorlConfig, std::string> readConfig(const std::filesystem::path& home) {
    const std::filesystem::path path = configPath(home);
    auto bytes = readFile(path, ConfigStore::maxFileSize);
    if (!bytes) return unexpected(bytes.error());
    auto config = ConfigParser::parse(*bytes);
    if (!config) return unexpected(path.string() + ": " + config.error().description());
    return std::move(config).value();
}

// One row of two columns. Either may come from another program (a window's class or title, the bus) or from the
// file, so each has its control characters shown: a tab or line feed in it can neither split the row nor forge
// one, and an escape sequence never reaches the terminal.
void printRow(std::string_view first, std::string_view second, std::ostream& out) {
    out << unicode::showControls(first) << '\t' << unicode::showControls(second) << '\n';
}

void printRows(const std::vector<std::pair<std::string, std::string>>& rows, std::ostream& out) {
    for (const auto& [first, second] : rows) printRow(first, second, out);
}

int failed(const BusFailure& failure, std::ostream& err) {
    // The sentence comes from whichever program answers on the bus.
    err << "qorl: " << unicode::showControls(failure.message) << '\n';
    return exitFailure;
}

int run(const Action& action, const std::filesystem::path& home, std::ostream& err) {
    const auto answer = callQorl("RunAction", {ConfigSerializer::serialize(action)});
    if (answer) return exitSuccess;
    if (answer.error().kind == BusFailure::Kind::refused) return failed(answer.error(), err);
    // The file's settings when it reads; an action named on the command line needs no working file.
    const auto config = readConfig(home);
    return runHere(action, config ? placementSettings(*config) : PlacementSettings{}, err);
}

int key(const std::string& keys, const std::filesystem::path& home, std::ostream& err) {
    const auto answer = callQorl("RunShortcut", {keys});
    if (answer) return exitSuccess;
    if (answer.error().kind == BusFailure::Kind::refused) return failed(answer.error(), err);
    const auto config = readConfig(home);
    if (!config) {
        err << "qorl: " << config.error() << '\n';
        return exitFailure;
    }
    const auto binding = ShortcutLookup::find(config->shortcuts, keys);
    if (!binding) {
        err << "qorl: " << binding.error() << '\n';
        return exitFailure;
    }
    return runHere((*binding)->action, placementSettings(*config), err);
}

int list(const std::filesystem::path& home, std::ostream& out, std::ostream& err) {
    const auto answer = callQorl("ListShortcuts");
    if (answer) {
        printRows(answer->pairs, out);
        return exitSuccess;
    }
    if (answer.error().kind == BusFailure::Kind::refused) return failed(answer.error(), err);
    const auto config = readConfig(home);
    if (!config) {
        err << "qorl: " << config.error() << '\n';
        return exitFailure;
    }
    for (const ShortcutBinding& binding : config->shortcuts) printRow(binding.keys, ActionCatalog::title(binding.action), out);
    return exitSuccess;
}

// Read from the file alone: what labwc is given is what the file says, whether or not qorl runs.
int exportLabwc(const std::filesystem::path& home, std::ostream& out, std::ostream& err) {
    const auto config = readConfig(home);
    if (!config) {
        err << "qorl: " << config.error() << '\n';
        return exitFailure;
    }
    out << LabwcExport::rcXml(*config, xkbKeyName);
    return exitSuccess;
}

// Why a command only the running program carries out was not carried out.
int notAnswered(const BusFailure& failure, std::ostream& err) {
    if (failure.kind == BusFailure::Kind::refused) return failed(failure, err);
    // On X11 the display holds the one-copy claim: a copy may run there and be off the bus for a while.
    if (X11InstanceLock::isHeld()) {
        err << "qorl: qorl is running but has lost the session bus; it joins the bus again as soon as the bus is "
               "back, so try again in a moment, or restart qorl\n";
    } else {
        err << "qorl: qorl is not running; start it with `qorl` first\n";
    }
    return exitFailure;
}

// A command only the running program can carry out; its answer's pairs go to `out`, one per line.
int toRunningProgram(const char* method, std::ostream& out, std::ostream& err, std::vector<std::string> arguments = {}) {
    const auto answer = callQorl(method, std::move(arguments));
    if (answer) {
        printRows(answer->pairs, out);
        return exitSuccess;
    }
    return notAnswered(answer.error(), err);
}

// The running program saves its windows; each place is printed as `app<tab>where`, each window left out as its
// sentence.
int saveLayout(const CommandLine::Command& command, std::ostream& out, std::ostream& err) {
    const auto answer = callQorl("SaveLayout", {command.layout, command.layoutKeys,
                                                command.replace ? bus::replaceExisting : bus::refuseExisting});
    if (!answer && answer.error().kind == BusFailure::Kind::refused && answer.error().name == bus::layoutExists) {
        err << "qorl: " << unicode::showControls(answer.error().message) << " Add --replace to replace it.\n";
        return exitFailure;
    }
    if (!answer) return notAnswered(answer.error(), err);
    for (const auto& [app, where] : answer->pairs) {
        if (app.empty()) {
            out << "left out: " << unicode::showControls(where) << '\n';
        } else {
            printRow(app, where, out);
        }
    }
    return exitSuccess;
}

}  // namespace

int showRunningEditor(std::ostream& err) {
    std::string token;
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            token = value;
            break;
        }
    }
    // The answer has no rows to print.
    return toRunningProgram("Activate", err, err, {token});
}

int runCommand(const CommandLine::Command& command, const std::filesystem::path& home, std::ostream& out,
               std::ostream& err) {
    switch (command.verb) {
    case Verb::run: return run(command.action, home, err);
    case Verb::key: return key(command.keys, home, err);
    case Verb::list: return list(home, out, err);
    case Verb::exportLabwc: return exportLabwc(home, out, err);
    case Verb::layout: return toRunningProgram("RunLayout", out, err, {command.layout});
    case Verb::saveLayout: return saveLayout(command, out, err);
    case Verb::windows: return toRunningProgram("ListWindows", out, err);
    case Verb::reload: return toRunningProgram("Reload", out, err);
    case Verb::edit: return showRunningEditor(err);
    case Verb::help: out << CommandLine::usage(); return exitSuccess;
    case Verb::version: out << "qorl " << version << '\n'; return exitSuccess;
    case Verb::tray: break;
    }
    return exitUsage;
}

}  // namespace qorl
