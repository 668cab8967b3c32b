// The configuration as an rc.xml for labwc: regions, key bindings and window rules, and a comment for each part
// labwc cannot do.
#include "config/LabwcExport.hpp"

#include "actions/ActionResolver.hpp"
#include "actions/Frame.hpp"
#include "common/TextElision.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "keys/ShortcutLookup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qorl::LabwcExport {
namespace {

using Kind = Action::Kind;

std::string escapedAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// U+FFFE and U+FFFF, the two characters of valid UTF-8 besides the control characters that XML may not hold.
constexpr std::string_view kNotXml[] = {"\xEF\xBF\xBE", "\xEF\xBF\xBF"};

bool holdsNonXml(std::string_view text) {
    return std::any_of(std::begin(kNotXml), std::end(kNotXml),
                       [&](std::string_view c) { return text.find(c) != std::string_view::npos; });
}

std::string withoutNonXml(std::string text) {
    for (const std::string_view c : kNotXml) {
        for (auto at = text.find(c); at != std::string::npos; at = text.find(c, at)) text.replace(at, c.size(), "\uFFFD");
    }
    return text;
}

// A comment may hold neither "--" nor a last "-", and a text from the file is quoted as log lines quote it.
std::string comment(std::string_view text) {
    std::string body;
    for (const char c : withoutNonXml(std::string(text))) {
        if (c == '-' && !body.empty() && body.back() == '-') body += ' ';
        body += c;
    }
    if (!body.empty() && body.back() == '-') body += ' ';
    return "<!-- " + body + " -->";
}

std::string quoted(std::string_view text) { return "\"" + unicode::logQuote(text) + "\""; }

// Percents with at most two decimals, for comments.
std::string percentText(double percent) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f", percent);
    std::string text = buffer.data();
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

struct Region {
    std::string name;
    long x = 0, y = 0, width = 0, height = 0;  // whole percents, from the usable area's top left
    std::optional<std::string> rounding{};       // the exact place, when the whole percents miss it
    bool evenEdges = true;                       // every edge at the output's edge or across its middle
};

// A place as labwc's whole percents, its edges rounded so that places sharing an edge share it in labwc too.
std::optional<Region> regionOf(const Action& action) {
    const auto frame = ActionResolver::rect(action, Frame{0, 0, 1, 1});
    if (!frame) return std::nullopt;
    double left = frame->x, width = frame->width, bottom = frame->y, height = frame->height;
    if (width < 0) {
        left += width;
        width = -width;
    }
    if (height < 0) {
        bottom += height;
        height = -height;
    }
    const double exact[4] = {left * 100, (1 - bottom - height) * 100, (left + width) * 100, (1 - bottom) * 100};
    long whole[4];
    bool rounded = false;
    for (int i = 0; i < 4; ++i) {
        whole[i] = std::clamp(std::lround(exact[i]), 0L, 100L);
        rounded = rounded || std::abs(exact[i] - static_cast<double>(whole[i])) > 1e-6;
    }
    Region region{{}, whole[0], whole[1], whole[2] - whole[0], whole[3] - whole[1], std::nullopt, true};
    for (const long edge : whole) region.evenEdges = region.evenEdges && (edge == 0 || edge == 50 || edge == 100);
    if (region.width <= 0 || region.height <= 0) return std::nullopt;
    if (rounded) {
        region.rounding = "x " + percentText(exact[0]) + " %, y " + percentText(exact[1]) + " %, width " +
                          percentText(exact[2] - exact[0]) + " %, height " + percentText(exact[3] - exact[1]) + " %";
    }
    return region;
}

std::string regionName(const Action& action, const Region& region) {
    std::string name = "qorl-" + std::string(kindName(action.kind()));
    switch (action.kind()) {
    case Kind::half: return name + "-" + std::string(toRaw(action.side()));
    case Kind::quarter: return name + "-" + std::string(toRaw(action.corner()));
    case Kind::third:
    case Kind::twoThirds: return name + "-" + std::string(toRaw(action.thirdPosition()));
    case Kind::fourth: return name + "-" + std::string(toRaw(action.fourthPosition()));
    case Kind::threeFourths: return name + "-" + std::string(toRaw(action.threeFourthsPosition()));
    case Kind::sixth: return name + "-" + std::string(toRaw(action.sixthPosition()));
    case Kind::custom:
        // Customs that round to the same percents are one region in labwc.
        return name + "-" + std::to_string(region.x) + "-" + std::to_string(region.y) + "-" +
               std::to_string(region.width) + "-" + std::to_string(region.height);
    default: return name;
    }
}

std::string_view direction(Action::Edge edge) {
    switch (edge) {
    case Action::Edge::left: return "left";
    case Action::Edge::right: return "right";
    case Action::Edge::top: return "up";
    case Action::Edge::bottom: return "down";
    }
    return "left";
}

// What labwc does for an action: its action elements and, where it only comes close, why.
struct Exported {
    std::string element;
    std::optional<std::string> near{};
};
// Why labwc cannot do the action at all.
struct NotExported {
    std::string reason;
};
using Conversion = std::variant<Exported, NotExported>;

class Writer {
public:
    explicit Writer(double gaps) : gaps_(gaps) {}

    Conversion convert(const Action& action) {
        switch (action.kind()) {
        case Kind::cycle:
            return NotExported{"a labwc key runs the same actions on every press, so it cannot step through a cycle"};
        case Kind::larger:
        case Kind::smaller:
            return NotExported{"labwc cannot grow or shrink a window on every side within the screen"};
        case Kind::maximizeHeight:
            return Exported{R"(<action name="Maximize" direction="vertical"/>)",
                            std::string("on a window in a region, labwc's vertical maximise takes the width and "
                                        "place across that the window had before it went there") +
                                (gaps_ > 0 ? ", and labwc's vertical maximise takes the output's whole height, "
                                             "without the gaps"
                                           : "")};
        case Kind::moveToCenter:
            return Exported{R"(<action name="AutoPlace" policy="center"/>)", std::nullopt};
        case Kind::moveToEdge:
            return Exported{R"(<action name="MoveToEdge" direction=")" + std::string(direction(action.edge())) +
                                R"(" snapWindows="no"/>)",
                            "pressed with the window already at that edge, labwc moves it on to the facing edge of "
                            "the output beyond"};
        case Kind::nextScreen:
        case Kind::previousScreen: {
            const bool next = action.kind() == Kind::nextScreen;
            return Exported{std::string(R"(<action name="MoveToOutput" direction=")") + (next ? "right" : "left") +
                                R"(" wrap="yes"/>)",
                            std::string("labwc takes the output to the ") + (next ? "right" : "left") +
                                ", wrapping around, which is the " + (next ? "next" : "previous") +
                                " display when the displays stand side by side"};
        }
        case Kind::restore:
            return Exported{R"(<action name="UnSnap"/>)",
                            "labwc's UnSnap gives back the frame from before a region or a maximise, not from before "
                            "a move to an edge, the centre or another output"};
        default: break;
        }
        auto region = regionOf(action);
        if (!region) return NotExported{"the place lies outside the screen"};
        region->name = regionName(action, *region);
        const std::string element = R"(<action name="SnapToRegion" region=")" + region->name + R"("/>)";
        std::optional<std::string> near;
        if (region->rounding) {
            near = "labwc takes whole percents, so " + region->name + " is the nearest to " + *region->rounding;
        }
        // labwc takes half a gap off each side of an edge inside the output, where Quoril's windows each keep one
        // gap at their right and top so that the windows of a row are of one size; the two agree at the middle.
        if (gaps_ > 0 && !region->evenEdges) {
            near = (near ? *near + "; and w" : std::string("W")) +
                   "ith gaps, labwc keeps a window half a gap from each edge of its region inside the output, where "
                   "Quoril shares the gaps so that the windows of a row are of one size: up to half a gap (" +
                   percentText(gaps_ / 2) + " pixels) from Quoril's place";
        }
        if (std::none_of(regions_.begin(), regions_.end(), [&](const Region& r) { return r.name == region->name; })) {
            regions_.push_back(std::move(*region));
        }
        return Exported{element, near};
    }

    const std::vector<Region>& regions() const { return regions_; }

private:
    double gaps_ = 0;
    std::vector<Region> regions_;
};

std::string actionLabel(const Action& action) { return std::string(kindName(action.kind())); }

// The keys in labwc's words: modifier letters, then the keysym's name.
std::variant<std::string, NotExported> labwcKeys(std::string_view keys, const KeyName& keyName) {
    const auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) return NotExported{"its keys do not read as a shortcut"};
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "W-"},
        {ModifierMask::control, "C-"},
        {ModifierMask::option, "A-"},
        {ModifierMask::shift, "S-"},
    }};
    std::string text;
    for (const auto& [bit, letter] : modifiers) {
        if ((parsed->modifiers & bit) != 0) text += letter;
    }
    const auto name = keyName(parsed->target);
    if (!name) return NotExported{"its key has no name that labwc could bind"};
    return text + *name;
}

bool hasControlCharacter(std::string_view text) { return unicode::showControls(text) != text; }

// The app id as labwc matches it: a trailing ".desktop" is no part of a window's id.
std::string identifier(std::string_view app) {
    constexpr std::string_view suffix = ".desktop";
    if (app.size() > suffix.size()) {
        const std::string_view tail = app.substr(app.size() - suffix.size());
        if (std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            app.remove_suffix(suffix.size());
        }
    }
    return std::string(app);
}

void appendIndented(std::string& out, int depth, std::string_view line) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out.append(line);
    out += '\n';
}

}  // namespace

std::string rcXml(const QorlConfig& config, const KeyName& keyName) {
    Writer writer(config.gaps);
    std::string keyboard;
    std::set<const ShortcutBinding*> shadowed;
    for (const auto& s : ShortcutLookup::shadowed(config.shortcuts)) shadowed.insert(s.binding);
    for (const ShortcutBinding& binding : config.shortcuts) {
        const std::string who = quoted(binding.keys) + " (" + actionLabel(binding.action) + ")";
        if (shadowed.count(&binding) != 0) {
            appendIndented(keyboard, 2, comment(who + " is not exported: an earlier shortcut has the same keys, "
                                                      "and only that one runs."));
            continue;
        }
        const auto keys = labwcKeys(binding.keys, keyName);
        if (const auto* notExported = std::get_if<NotExported>(&keys)) {
            appendIndented(keyboard, 2, comment(who + " is not exported: " + notExported->reason + "."));
            continue;
        }
        const auto conversion = writer.convert(binding.action);
        if (const auto* notExported = std::get_if<NotExported>(&conversion)) {
            appendIndented(keyboard, 2, comment(who + " is not exported: " + notExported->reason + "."));
            continue;
        }
        const auto& exported = std::get<Exported>(conversion);
        if (exported.near) appendIndented(keyboard, 2, comment(who + ": " + *exported.near + "."));
        appendIndented(keyboard, 2, "<keybind key=\"" + escapedAttribute(std::get<std::string>(keys)) + "\">");
        appendIndented(keyboard, 3, exported.element);
        appendIndented(keyboard, 2, "</keybind>");
    }

    std::string rules;
    for (const AppPlace& place : config.apps) {
        const std::string who = "The rule for " + quoted(place.app) + " (" + actionLabel(place.action) + ")";
        if (hasControlCharacter(place.app) || holdsNonXml(place.app)) {
            appendIndented(rules, 2, comment(who + " is not exported: its app id holds a character that rc.xml "
                                                   "cannot hold."));
            continue;
        }
        if (place.app.find_first_of("*?[") != std::string::npos) {
            appendIndented(rules, 2, comment(who + " is not exported: labwc reads *, ? and [ in an app id as "
                                                   "patterns, so it would place other apps too."));
            continue;
        }
        const auto conversion = writer.convert(place.action);
        if (const auto* notExported = std::get_if<NotExported>(&conversion)) {
            appendIndented(rules, 2, comment(who + " is not exported: " + notExported->reason + "."));
            continue;
        }
        const auto& exported = std::get<Exported>(conversion);
        if (exported.near) appendIndented(rules, 2, comment(who + ": " + *exported.near + "."));
        if (place.display) {
            appendIndented(rules, 2,
                           comment(who + ": its display " + std::to_string(*place.display) +
                                   " is not exported, since labwc names outputs rather than counting them; put a "
                                   "MoveToOutput action with the output's name before the place."));
        }
        // Dialogs and fixed-size windows are labwc's type "dialog", and no rule places them.
        appendIndented(rules, 2, "<windowRule identifier=\"" + escapedAttribute(identifier(place.app)) +
                                     "\" type=\"normal\">");
        appendIndented(rules, 3, exported.element);
        appendIndented(rules, 2, "</windowRule>");
    }

    std::string out = "<?xml version=\"1.0\"?>\n";
    out += comment("Made by qorl export labwc. Paste the elements inside labwc_config into ~/.config/labwc/rc.xml "
                   "(into its own elements of the same names, where it has them), then run labwc -r to make labwc "
                   "read it again.");
    out += "\n<labwc_config>\n";
    if (config.gaps > 0) {
        appendIndented(out, 1, comment("Quoril's gaps: labwc puts its gap between snapped windows and between them "
                                       "and the output's edges."));
        appendIndented(out, 1, "<core>");
        appendIndented(out, 2, "<gap>" + std::to_string(std::lround(config.gaps)) + "</gap>");
        appendIndented(out, 1, "</core>");
    }
    if (config.acrossDisplays) {
        appendIndented(out, 1, comment("\"acrossDisplays\" is not exported: labwc's regions keep a window on its "
                                       "output."));
    }
    if (!writer.regions().empty()) {
        appendIndented(out, 1, "<regions>");
        for (const Region& r : writer.regions()) {
            appendIndented(out, 2, "<region name=\"" + r.name + "\" x=\"" + std::to_string(r.x) + "%\" y=\"" +
                                       std::to_string(r.y) + "%\" width=\"" + std::to_string(r.width) +
                                       "%\" height=\"" + std::to_string(r.height) + "%\"/>");
        }
        appendIndented(out, 1, "</regions>");
    }
    if (!keyboard.empty()) {
        appendIndented(out, 1, "<keyboard>");
        // A keyboard with key bindings and no <default/> drops labwc's own keys, such as A-Tab.
        appendIndented(out, 2, comment("labwc's own keys: keep this once in your keyboard, unless you bind every "
                                       "key yourself."));
        appendIndented(out, 2, "<default/>");
        out += keyboard;
        appendIndented(out, 1, "</keyboard>");
    }
    if (!rules.empty()) {
        appendIndented(out, 1, "<windowRules>");
        out += rules;
        appendIndented(out, 1, "</windowRules>");
    }
    for (const Layout& layout : config.layouts) {
        const std::string keys = layout.keys.empty() ? "" : " (" + quoted(layout.keys) + ")";
        appendIndented(out, 1, comment("The layout " + quoted(layout.name) + keys +
                                       " is not exported: labwc cannot place several apps' windows from one key."));
    }
    out += "</labwc_config>\n";
    return out;
}

}  // namespace qorl::LabwcExport
