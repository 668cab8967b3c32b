// The KWin script Quoril loads, made from its one template with this run's values written in.
#include "platform/kwin/KWinScript.hpp"

#include "platform/kwin/KWinScriptTemplate.hpp"

#include <nlohmann/json.hpp>

namespace qorl::kwin {
namespace {

// JSON with every non-ASCII character escaped: a valid JavaScript literal in any engine.
std::string literal(const nlohmann::json& value) { return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace); }

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string kwinScript(std::string_view service, const std::vector<KWinShortcut>& shortcuts, std::string_view oneShot) {
    nlohmann::json list = nlohmann::json::array();
    for (const KWinShortcut& shortcut : shortcuts) {
        list.push_back({{"name", shortcut.name}, {"text", shortcut.text}, {"keys", shortcut.keys}});
    }
    std::string script(kScriptTemplate);
    // The shortcuts' texts go in last, so that nothing in them is taken for a placeholder.
    replace(script, "QORL_SERVICE", literal(std::string(service)));
    replace(script, "QORL_ONE_SHOT", literal(std::string(oneShot)));
    replace(script, "QORL_SHORTCUTS", literal(list));
    return script;
}

std::string shortcutName(std::string_view keys) { return "Quoril: " + std::string(keys); }

}  // namespace qorl::kwin
