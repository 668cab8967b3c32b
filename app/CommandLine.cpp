// The command line of `qorl`: which subcommand, with what, or why the words make no command.
#include "app/CommandLine.hpp"

#include "app/BusNames.hpp"
#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "config/ActionWords.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "keys/ShortcutLookup.hpp"

#include <utility>

namespace qorl::CommandLine {
namespace {

Expected<Command, std::string> noMoreWords(Verb verb, const std::vector<std::string>& arguments) {
    if (arguments.size() > 1) return unexpected("'" + arguments.front() + "' takes no more words.");
    return Command{verb, Action::fullscreen(), {}};
}

bool isLayoutName(const std::string& word) {
    return word.size() <= bus::maxLayoutNameSize && unicode::isValidUtf8(word);
}

// layout save NAME [KEYS] [--replace], the option anywhere after "save".
Expected<Command, std::string> saveLayout(const std::vector<std::string>& arguments) {
    Command command{Verb::saveLayout, Action::fullscreen(), {}};
    std::vector<std::string> words;
    for (auto word = arguments.begin() + 2; word != arguments.end(); ++word) {
        if (*word == "--replace") {
            command.replace = true;
        } else {
            words.push_back(*word);
        }
    }
    if (words.empty() || words.size() > 2) {
        return unexpected(std::string("'layout save' takes the new layout's name and, if you like, its keys, such as "
                                      "work ctrl+alt+1."));
    }
    if (!isLayoutName(words[0])) return unexpected(std::string("That is no layout's name: write it as in the config file."));
    command.layout = words[0];
    if (words.size() == 2) {
        if (words[1].size() > ShortcutLookup::maxKeysSize || !unicode::isValidUtf8(words[1])) {
            return unexpected(std::string("The keys are not a shortcut: write them as in the config file, such as ctrl+alt+1."));
        }
        if (const auto keys = HotKeyStringParser::parse(words[1]); !keys) return unexpected(ShortcutLookup::describe(keys.error()));
        command.layoutKeys = words[1];
    }
    return command;
}

}  // namespace

Expected<Command, std::string> parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Command{};
    const std::string& verb = arguments.front();
    if (verb == "run") {
        auto action = ActionWords::parse({arguments.begin() + 1, arguments.end()});
        if (!action) return unexpected(action.error());
        return Command{Verb::run, std::move(action).value(), {}};
    }
    if (verb == "key") {
        if (arguments.size() != 2) return unexpected(std::string("'key' takes the keys as one word, such as ctrl+cmd+up."));
        if (arguments[1].size() > ShortcutLookup::maxKeysSize || !unicode::isValidUtf8(arguments[1])) {
            return unexpected(std::string("The keys are not a shortcut: write them as in the config file, such as ctrl+cmd+up."));
        }
        // Keys that cannot be read are a mistake in the words, whether or not a program runs to ask.
        if (const auto keys = HotKeyStringParser::parse(arguments[1]); !keys) {
            return unexpected(ShortcutLookup::describe(keys.error()));
        }
        return Command{Verb::key, Action::fullscreen(), arguments[1]};
    }
    // `qorl layout save` alone runs a layout called "save".
    if (verb == "layout" && arguments.size() > 2 && arguments[1] == "save") return saveLayout(arguments);
    if (verb == "layout") {
        if (arguments.size() != 2) {
            return unexpected(std::string("'layout' takes the layout's name as one word, such as coding."));
        }
        if (!isLayoutName(arguments[1])) {
            return unexpected(std::string("That is no layout's name: write it as in the config file."));
        }
        return Command{Verb::layout, Action::fullscreen(), {}, arguments[1]};
    }
    if (verb == "export") {
        if (arguments.size() != 2) return unexpected(std::string("'export' takes the format as one word: labwc."));
        if (arguments[1] != "labwc") {
            return unexpected("'" + unicode::logQuote(arguments[1]) + "' is not a format qorl exports; the one there is: labwc.");
        }
        return Command{Verb::exportLabwc, Action::fullscreen(), {}};
    }
    if (verb == "windows") return noMoreWords(Verb::windows, arguments);
    if (verb == "list") return noMoreWords(Verb::list, arguments);
    if (verb == "reload") return noMoreWords(Verb::reload, arguments);
    if (verb == "edit") return noMoreWords(Verb::edit, arguments);
    if (verb == "--help" || verb == "-h" || verb == "help") return noMoreWords(Verb::help, arguments);
    if (verb == "--version") return noMoreWords(Verb::version, arguments);
    return unexpected("'" + unicode::logQuote(verb) + "' is not a command of qorl.");
}

std::string usage() {
    return "Usage: qorl                 start the tray program (one copy per display)\n"
           "       qorl run ACTION…     move the focused window\n"
           "       qorl key KEYS        run the shortcut with these keys (qorl key ctrl+cmd+up)\n"
           "       qorl layout NAME     place the windows of the layout's apps (qorl layout coding)\n"
           "       qorl layout save NAME [KEYS] [--replace]\n"
           "                            save the open windows where they are as a new layout, run by KEYS\n"
           "                            if given; --replace replaces a layout of that name (keeping its\n"
           "                            keys unless KEYS are given)\n"
           "       qorl windows         the open windows: app id and title (an app id is what \"apps\" and\n"
           "                            \"layouts\" name)\n"
           "       qorl list            the shortcuts: keys and what they do\n"
           "       qorl export labwc    the shortcuts and app rules as an rc.xml for labwc, to paste into\n"
           "                            ~/.config/labwc/rc.xml\n"
           "       qorl reload          read the config file again\n"
           "       qorl edit            open the shortcut editor\n"
           "       qorl --help | --version\n"
           "With qorl running, commands go to it, so restore and cycles go on across commands.\n"
           "Actions:\n" +
           ActionWords::summary();
}

}  // namespace qorl::CommandLine
